// What reaches the disk when the program does not end normally (kill -9, the display server going
// away, SIGHUP), what an idle run leaves untouched, and a second start on the same user folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "core/json_file.h"
#include "e2e/program_harness.h"
#include "e2e/ui_driver.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the programs started while it lives.
struct ScopedEnv {
    std::string name;
    // Empty when the variable was not set before, so the destructor removes it instead of setting
    // it to an empty string.
    std::optional<std::string> old;
    ScopedEnv(const char* n, const std::string& value) : name(n) {
        if (const char* v = getenv(n)) old = v;
        // The last argument 1 overwrites any value already present; the destructor puts the old
        // value back.
        setenv(n, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// The four stores Snapshot compares; the idle-run test expects every one of them to exist after a
// normal end.
const char* const kStores[] = {"settings.jso", "history.jso", "bookmarks.jso", "playlist.jso"};

// Each store's bytes and modification time.
std::map<std::string, std::pair<std::string, int64_t>> Snapshot(const std::string& user) {
    std::map<std::string, std::pair<std::string, int64_t>> out;
    for (const char* name : kStores) {
        struct stat st {};
        const std::string path = user + "/" + name;
        // The time in nanoseconds, so two writes within the same second still differ; for example
        // tv_sec 10 and tv_nsec 5 give 10000000005. A store that cannot be stat-ed gets -1.
        int64_t mtime = stat(path.c_str(), &st) == 0
                            ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec
                            : -1;
        // Bytes are kept alongside the time, so both a changed content and a rewrite with the same
        // content show up as a difference.
        out[name] = {test::ReadFile(path), mtime};
    }
    return out;
}

} // namespace

// Changes are made, then the program is killed with SIGKILL about three seconds after the last
// one, so every store checked below must already have been written while it ran.
TEST(Stores, KillNineTwoSecondsAfterChangesLosesNothing) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    // VK (through the proxy) adds a track to the player once its page has loaded.
    test::LocalServer vk;
    std::atomic<int> vkHits{0};
    // Any path answers with a page whose script, 300 ms after load, calls the page hook that adds
    // one track to the player.
    vk.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++vkHits;
        res.set_content(
            "<html><head><meta charset='utf-8'><title>Музыка</title></head><body><script>"
            "window.addEventListener('load', function () { setTimeout(function () {"
            "  zrvpc_AddToPlayer('http://cs1.vkuseraudio.net/a.mp3', 'Ария', 'Штиль'); }, 300); });"
            "</script></body></html>",
            "text/html; charset=utf-8");
    });
    vk.Start();
    test::CountingSite site({{"/one", "Первая"}, {"/two", "Вторая"}});
    const std::string user = home.path() + "/.config/Zorvi";
    const std::string one = site.url("/one"), two = site.url("/two");
    // Two saved tabs; /one is the last, so it is the active tab that ctrl+w closes.
    test::WriteSavedTabs(user, {{"vk", "http://vk.com/audio"}, {"1", one}});
    // A value the run never changes, checked at the end to show the settings store is merged
    // rather than replaced.
    test::WriteFile(user + "/settings.jso", R"({"RPanel":{"Hidden":1}})");

    test::RunningZorvi zorvi({}, vk.url(""));
    const pid_t pid = zorvi.pid;
    const std::string& window = zorvi.window;
    ASSERT_FALSE(window.empty()) << "no window";
    // Both restored tabs must have asked for their pages before any keys are sent.
    ASSERT_TRUE(test::PumpUntil([&] { return vkHits > 0 && site.hits("/one") > 0; }, 60s));
    std::this_thread::sleep_for(2s); // the page adds its track

    // The active (last) tab closes into the trash; a new tab goes to /two;
    // the window gets a new size.
    test::Keys(window, "ctrl+w");
    std::this_thread::sleep_for(1s);
    test::Keys(window, "ctrl+t");
    std::this_thread::sleep_for(1s);
    test::Keys(window, "ctrl+l");
    // The new tab's address is typed key by key, 20 ms apart, into the focused address bar.
    test::Sh("xdotool type --delay 20 '" + two + "'");
    test::Keys(window, "Return");
    ASSERT_TRUE(test::PumpUntil([&] { return site.hits("/two") > 0; }, 30s)) << "the typed address";
    test::Sh("xdotool windowsize " + window + " 900 640");
    std::this_thread::sleep_for(3s);
    test::SaveScreen("stores_before_kill");
    // SIGKILL leaves the program no chance to save anything on the way out.
    kill(pid, SIGKILL);
    ASSERT_EQ(test::WaitExit(pid, 30s), 128);

    auto history = ReadJsonFile(user + "/history.jso");
    ASSERT_EQ(history.status, JsonLoad::Ok);
    const Json& tabs = history.value["tabs"];
    // Expected: the vk tab kept, the new /two tab in place of /one, and /one as the single entry
    // in the trash.
    ASSERT_EQ(tabs.size(), 2u) << history.value.dump();
    EXPECT_EQ(tabs[0]["url"], "http://vk.com/audio");
    EXPECT_EQ(tabs[1]["url"], two);
    ASSERT_EQ(history.value["trash"].size(), 1u) << history.value.dump();
    EXPECT_EQ(history.value["trash"][0]["url"], one);
    auto playlist = ReadJsonFile(user + "/playlist.jso");
    ASSERT_EQ(playlist.status, JsonLoad::Ok);
    EXPECT_NE(DumpJsonAscii(playlist.value).find("http://cs1.vkuseraudio.net/a.mp3"),
              std::string::npos)
        << playlist.value.dump();
    auto settings = ReadJsonFile(user + "/settings.jso");
    ASSERT_EQ(settings.status, JsonLoad::Ok);
    EXPECT_EQ(settings.value["MainWin"].value("Width", 0), 900) << settings.value.dump();
    // The default -1 makes a missing key fail the check instead of passing.
    EXPECT_EQ(settings.value["RPanel"].value("Hidden", -1), 1) << "the old values stay";
}

// A first run with a normal end writes every store; a second run with no user action is then
// killed by SIGKILL, so any change in bytes or time can only come from a write made while it
// idled.
TEST(Stores, AnIdleRunRewritesNoStore) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    test::OneSavedTab tab;
    const std::string& user = tab.user;
    // A first run and a normal end write every store as this program writes it.
    ASSERT_TRUE(tab.Start()) << "no window, or the saved tab's page was not asked for";
    std::this_thread::sleep_for(5s);
    kill(tab.zorvi->pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(tab.zorvi->pid, 60s), 0);
    const auto before = Snapshot(user);
    // A time of -1 here means that store did not exist after the normal end.
    for (const auto& [name, s] : before)
        ASSERT_GE(s.second, 0) << name << " was not written at exit";

    // The same home folder, so this run restores the same saved tab.
    test::RunningZorvi second;
    ASSERT_FALSE(second.window.empty()) << "no window";
    std::this_thread::sleep_for(6s); // the page loads, its title comes back
    kill(second.pid, SIGKILL);
    EXPECT_EQ(test::WaitExit(second.pid, 30s), 128);
    const auto after = Snapshot(user);
    for (const char* name : kStores) {
        EXPECT_EQ(after.at(name).first, before.at(name).first) << name;
        EXPECT_EQ(after.at(name).second, before.at(name).second) << name << " was rewritten";
    }
}

TEST(Stores, ASecondStartHandsItsAddressToTheFirstAndExits) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    // UiBus starts a private session bus and points this process's environment at it, so both
    // programs started below find each other on it.
    if (test::UiBus::Address().empty()) GTEST_SKIP() << "no session bus could be started";
    test::TempHome home;
    test::LocalServer site;
    std::atomic<int> hits{0};
    site.server().Get("/handed", [&](const httplib::Request&, httplib::Response& r) {
        ++hits;
        r.set_content(test::Page("Передана"), "text/html; charset=utf-8");
    });
    site.Start();
    const std::string user = home.path() + "/.config/Zorvi";

    test::RunningZorvi first;
    const pid_t pid = first.pid;
    ASSERT_FALSE(first.window.empty()) << "no window";
    std::this_thread::sleep_for(2s);

    pid_t second = test::StartZorvi({site.url("/handed")});
    test::Reaper reaper2{second};
    EXPECT_EQ(test::WaitExit(second, 30s), 0) << "the second start must end at once, with 0";
    ASSERT_TRUE(test::PumpUntil([&] { return hits > 0; }, 30s))
        << "the first program did not open the handed address";
    // waitpid with WNOHANG returns 0 while the child is still running.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the first program goes on";
    // The new tab is among the saved tabs soon, without an exit.
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            // Polled while the first program still runs, so the handed tab must reach the store
            // without an exit.
            auto h = ReadJsonFile(user + "/history.jso", false);
            return h.status == JsonLoad::Ok &&
                   h.value.dump().find(site.url("/handed")) != std::string::npos;
        },
        10s));
    kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
}

TEST(Stores, WithoutASessionBusTheLockKeepsASecondCopyOutAndSighupEndsNormally) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    // An address that cannot be reached, so the second start cannot reach the first over the bus
    // and only the lock on the user folder stops it.
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvi-test-bus");
    test::TempHome home;
    const std::string user = home.path() + "/.config/Zorvi";
    test::RunningZorvi first;
    const pid_t pid = first.pid;
    ASSERT_FALSE(first.window.empty()) << "no window";

    pid_t second = test::StartZorvi({"http://127.0.0.1:9/second"});
    test::Reaper reaper2{second};
    const int status = test::WaitExit(second, 30s);
    // A nonzero status is expected because the address could not be handed over; a -1 instead
    // means the 30 s passed with the process still running.
    EXPECT_NE(status, 0) << "it could hand nothing over, so it says so";
    EXPECT_NE(status, -1) << "the second copy kept running";
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the first program goes on";

    // A hang-up closes the window as a logout does (killed by the signal, it
    // would not end with 0).
    kill(pid, SIGHUP);
    // Exit status 0 shows the program handled SIGHUP and ended normally.
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
    EXPECT_EQ(ReadJsonFile(user + "/history.jso").status, JsonLoad::Ok);
}

TEST(Stores, TheLastChangeSurvivesTheDisplayServerGoingAway) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    // A display of our own, so it can be ended.
    int fds[2];
    // In the child, the pipe's write end becomes fd 3, where -displayfd makes Xvfb write the
    // display number it chose, followed by a newline.
    ASSERT_EQ(pipe(fds), 0);
    pid_t xvfb = fork();
    if (xvfb == 0) {
        dup2(fds[1], 3);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        // Reached only when exec failed.
        _exit(127);
    }
    // With the parent's copy of the write end closed, read returns 0 if Xvfb ends without writing,
    // instead of blocking forever.
    close(fds[1]);
    test::Reaper xReaper{xvfb};
    std::string number;
    char c;
    // Reads one byte at a time up to the newline; for example, "99\n" gives the number "99".
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    // Programs started from here on use the new display; ScopedEnv restores the old DISPLAY when
    // the test ends.
    ScopedEnv display("DISPLAY", ":" + number);

    test::TempHome home;
    const std::string user = home.path() + "/.config/Zorvi";
    // Nothing is waiting to be written when the window is resized.
    test::WriteFile(user + "/settings.jso",
                    R"({"MainWin":{"Maximized":0,"Width":1000,"Height":700}})");
    test::RunningZorvi zorvi;
    const pid_t pid = zorvi.pid;
    const std::string& window = zorvi.window;
    ASSERT_FALSE(window.empty()) << "no window; the program "
                                 << (waitpid(pid, nullptr, WNOHANG) == 0 ? "runs" : "ended");
    std::this_thread::sleep_for(4s);
    test::Sh("xdotool windowsize " + window + " 1100 720");
    std::this_thread::sleep_for(1200ms); // well inside the two seconds of a periodic save
    // The display server is killed while the resize is still inside the two-second period of the
    // periodic save.
    kill(xvfb, SIGKILL);
    waitpid(xvfb, nullptr, 0);
    // xvfb has already been reaped by the waitpid above, so the reaper is given no process to act
    // on.
    xReaper.pid = -1;
    EXPECT_EQ(test::WaitExit(pid, 30s), 0) << "the program ends as on a logout";
    auto settings = ReadJsonFile(user + "/settings.jso");
    ASSERT_EQ(settings.status, JsonLoad::Ok);
    // Width 1100 shows the resize reached the disk even though the display vanished soon after it.
    EXPECT_EQ(settings.value["MainWin"].value("Width", 0), 1100) << settings.value.dump();
}
