// The browser shell through the whole program: the first start on a fresh user folder, tabs closed
// into the trash and reopened from the keyboard, and what reaches the disk on SIGTERM or kill -9.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/json_file.h"
#include "e2e/program_harness.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The web processes started for the program (its descendants).
std::vector<pid_t> WebProcesses(pid_t program) {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (test::ReadFile(e.path().string() + "/cmdline").find("WebKitWebProcess") ==
            std::string::npos)
            continue;
        for (pid_t p = std::stoi(name); p > 1;) {
            const std::string status = test::ReadFile("/proc/" + std::to_string(p) + "/status");
            const size_t at = status.find("PPid:");
            if (at == std::string::npos) break;
            p = std::stoi(status.substr(at + 5));
            if (p == program) {
                out.push_back(std::stoi(name));
                break;
            }
        }
    }
    return out;
}

} // namespace

TEST(Shell, FirstStartPreparesTheUserFolderAndShowsTheFastDialPage) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    const std::string user = home.path() + "/.config/Zorvi";
    ASSERT_FALSE(fs::exists(user));

    test::RunningZorvi zorvi;
    const pid_t pid = zorvi.pid;
    const std::string& window = zorvi.window;
    ASSERT_FALSE(window.empty()) << "no window";
    EXPECT_EQ(test::Sh("xdotool getwindowname " + window).rfind("Zorvi ", 0), 0u);
    std::this_thread::sleep_for(6s); // the fast-dial page draws its bookmarks
    test::SaveScreen("shell_first_start");

    // The folders and the default bookmarks are there while it runs, and the
    // new settings are written without waiting for the exit.
    EXPECT_TRUE(fs::is_directory(user + "/favicons"));
    EXPECT_TRUE(fs::is_directory(user + "/updater"));
    EXPECT_EQ(test::ReadFile(user + "/bookmarks.jso"),
              test::ReadFile(std::string(ZRV_RUN_DIR) + "/data/defaults/bookmarks.jso"));
    EXPECT_TRUE(fs::exists(user + "/settings.jso"));

    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);
    auto settings = ReadJsonFile(user + "/settings.jso");
    ASSERT_EQ(settings.status, JsonLoad::Ok);
    // The window state went to the settings: without a window manager the
    // window stays normal, so its size is what is remembered.
    EXPECT_TRUE(settings.value["MainWin"].contains("Width")) << settings.value.dump();
    EXPECT_GT(settings.value["MainWin"].value("Width", 0), 0);
    auto history = ReadJsonFile(user + "/history.jso");
    ASSERT_EQ(history.status, JsonLoad::Ok);
    EXPECT_TRUE(history.value["tabs"].empty()) << "a new-tab page is not a saved tab";
    auto bookmarks = ReadJsonFile(user + "/bookmarks.jso");
    ASSERT_EQ(bookmarks.status, JsonLoad::Ok);
    EXPECT_EQ(bookmarks.value["bookmarks"].size(), 4u) << "the default bookmarks are kept";
}

TEST(Shell, KeyboardClosesATabIntoTheTrashAndReopensIt) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    test::CountingSite site({{"/one", "Первая"}, {"/two", "Вторая"}, {"/three", "Третья"}});
    const std::string user = home.path() + "/.config/Zorvi";
    const std::string one = site.url("/one"), two = site.url("/two"), three = site.url("/three");
    test::WriteSavedTabs(user, {{"1", one}, {"2", two}});
    // Keep the trash at exit, so it can be looked at.
    test::WriteFile(user + "/settings.jso", R"({"ClearTrash":0})");

    test::RunningZorvi zorvi;
    const pid_t pid = zorvi.pid;
    const std::string& window = zorvi.window;
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_TRUE(
        test::PumpUntil([&] { return site.hits("/one") > 0 && site.hits("/two") > 0; }, 60s));
    std::this_thread::sleep_for(2s);
    test::SaveScreen("shell_two_tabs");

    // The second tab is active and its page has the focus: Ctrl+W closes it.
    test::Keys(window, "ctrl+w");
    std::this_thread::sleep_for(2s);
    test::SaveScreen("shell_closed");
    // Ctrl+Shift+T brings it back from the trash, loading the page again.
    test::Keys(window, "ctrl+shift+t");
    ASSERT_TRUE(test::PumpUntil([&] { return site.hits("/two") >= 2; }, 30s))
        << "the closed tab did not come back";
    std::this_thread::sleep_for(2s);
    test::SaveScreen("shell_reopened");

    // Ctrl+Tab wraps to the first tab; Ctrl+L and typing lead it elsewhere.
    test::Keys(window, "ctrl+Tab");
    test::Keys(window, "ctrl+l");
    test::Sh("xdotool type --delay 20 '" + three + "'");
    test::Keys(window, "Return");
    ASSERT_TRUE(test::PumpUntil([&] { return site.hits("/three") >= 1; }, 30s))
        << "the address typed after Ctrl+L was not opened";
    std::this_thread::sleep_for(2s);
    test::SaveScreen("shell_address_typed");
    // ... and that tab is closed into the trash too.
    test::Keys(window, "ctrl+w");
    std::this_thread::sleep_for(2s);

    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);
    auto history = ReadJsonFile(user + "/history.jso");
    ASSERT_EQ(history.status, JsonLoad::Ok);
    const Json& tabs = history.value["tabs"];
    const Json& trash = history.value["trash"];
    ASSERT_EQ(tabs.size(), 1u) << history.value.dump();
    EXPECT_EQ(tabs[0]["url"], two);
    ASSERT_EQ(trash.size(), 1u) << history.value.dump();
    EXPECT_EQ(trash[0]["url"], three);
    EXPECT_EQ(site.hits("/one"), 1) << "the first tab was never reloaded";
}

TEST(Shell, AKilledFirstRunLeavesEveryStoreOnDisk) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    const std::string user = home.path() + "/.config/Zorvi";
    test::RunningZorvi zorvi;
    const pid_t pid = zorvi.pid;
    ASSERT_FALSE(zorvi.window.empty()) << "no window";
    std::this_thread::sleep_for(3s);
    test::SaveScreen("shell_before_kill");
    kill(pid, SIGKILL);
    EXPECT_EQ(test::WaitExit(pid, 30s), 128);
    EXPECT_TRUE(fs::exists(user + "/bookmarks.jso")) << "the folder was prepared at start";
    EXPECT_EQ(ReadJsonFile(user + "/settings.jso").status, JsonLoad::Ok);
    EXPECT_EQ(ReadJsonFile(user + "/history.jso").status, JsonLoad::Ok);
}

TEST(Shell, AKilledWebProcessLeavesTheProgramRunningAndTheTabReloads) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    test::OneSavedTab tab;
    ASSERT_TRUE(tab.Start()) << "no window, or the saved tab's page was not asked for";
    const pid_t pid = tab.zorvi->pid;
    const std::string& window = tab.zorvi->window;
    auto hits = [&] { return tab.hits(); };
    std::this_thread::sleep_for(2s);

    // The only page is the restored tab's: its web process dies.
    const std::vector<pid_t> web = WebProcesses(pid);
    ASSERT_FALSE(web.empty()) << "no web process found";
    for (pid_t p : web)
        kill(p, SIGKILL);
    std::this_thread::sleep_for(3s);
    test::SaveScreen("shell_crashed_page");
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the program must go on";
    EXPECT_EQ(hits(), 1) << "the crash page does not reload by itself";

    // Ctrl+R loads the page again, in a new web process.
    test::Keys(window, "ctrl+r");
    ASSERT_TRUE(test::PumpUntil([&] { return hits() >= 2; }, 30s)) << "Ctrl+R did not reload";
    std::this_thread::sleep_for(2s);
    test::SaveScreen("shell_crash_reloaded");

    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);
    auto history = ReadJsonFile(tab.user + "/history.jso");
    ASSERT_EQ(history.status, JsonLoad::Ok);
    ASSERT_EQ(history.value["tabs"].size(), 1u);
    EXPECT_EQ(history.value["tabs"][0]["url"], tab.url());
}

TEST(Shell, F5ReloadsTheActiveTabWhereverTheFocusIs) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    test::OneSavedTab tab;
    ASSERT_TRUE(tab.Start()) << "no window, or the saved tab's page was not asked for";
    const pid_t pid = tab.zorvi->pid;
    const std::string& window = tab.zorvi->window;
    auto hits = [&] { return tab.hits(); };
    std::this_thread::sleep_for(2s);

    struct Step {
        const char* where;
        std::string before; // keys or a shell command that move the focus
    } steps[] = {
        {"the page", ""},
        {"the address field", "ctrl+l"},
        // A click on the tab strip, right of the tab.
        {"the tab strip", "!xdotool mousemove --window " + window + " 400 12 click 1"},
    };
    int want = hits();
    for (const Step& s : steps) {
        if (s.before.rfind('!', 0) == 0)
            test::Sh(s.before.substr(1));
        else if (!s.before.empty())
            test::Keys(window, s.before);
        std::this_thread::sleep_for(500ms);
        test::Keys(window, "F5");
        ++want;
        EXPECT_TRUE(test::PumpUntil([&] { return hits() >= want; }, 20s))
            << "F5 with the focus in " << s.where << " did not reload";
        want = hits();
        std::this_thread::sleep_for(1s);
    }

    // The crash page: F5 loads the page that was open.
    const std::vector<pid_t> web = WebProcesses(pid);
    ASSERT_FALSE(web.empty()) << "no web process found";
    for (pid_t p : web)
        kill(p, SIGKILL);
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(hits(), want) << "the crash page does not reload by itself";
    test::Keys(window, "F5");
    EXPECT_TRUE(test::PumpUntil([&] { return hits() > want; }, 20s))
        << "F5 on the crash page did not reload";
    std::this_thread::sleep_for(1s);
    test::SaveScreen("shell_f5_after_crash");

    kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
}
