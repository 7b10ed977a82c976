// The whole program under the test display: it restores a saved tab from a local site, shows its
// title, and on SIGTERM closes like a logout expects, writing its stores.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/json_file.h"
#include "e2e/program_harness.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

TEST(Program, RestoresTabsAndWritesItsStoresOnSigterm) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    test::OneSavedTab tab;
    const std::string& user = tab.user;
    const std::string page = tab.url();
    // The saved tab loads the page; give the title time to reach the tab.
    ASSERT_TRUE(tab.Start()) << "no window, or the restored tab never asked for the page";
    const pid_t pid = tab.zorvi->pid;
    std::this_thread::sleep_for(3s);
    test::SaveScreen("restored_tab");
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);

    auto history = ReadJsonFile(user + "/history.jso");
    ASSERT_EQ(history.status, JsonLoad::Ok);
    ASSERT_EQ(history.value["tabs"].size(), 1u) << history.value.dump();
    EXPECT_EQ(history.value["tabs"][0]["url"], page);
    EXPECT_EQ(history.value["tabs"][0]["title"], "Страница") << "the saved title was \"p\"";
    EXPECT_TRUE(std::filesystem::exists(user + "/settings.jso"));
    EXPECT_TRUE(
        std::filesystem::exists(user + "/bookmarks.jso")); // the default bookmarks, written back
    EXPECT_TRUE(std::filesystem::is_directory(user + "/favicons"));
}

TEST(Program, SafeModeOpensOneNewTabPageAndReplacesTheSavedTabs) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    const std::string user = home.path() + "/.config/Zorvi";
    test::WriteFile(user + "/history.jso",
                    R"({"tabs":[{"title":"a","url":"http://127.0.0.1:9/never"}],"trash":[]})");
    pid_t pid = test::StartZorvi({"--safemode"});
    std::this_thread::sleep_for(8s);
    test::SaveScreen("safe_mode");
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);
    auto history = ReadJsonFile(user + "/history.jso");
    ASSERT_EQ(history.status, JsonLoad::Ok);
    EXPECT_TRUE(history.value["tabs"].empty()) << history.value.dump();
}
