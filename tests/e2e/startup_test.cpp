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
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

namespace {

// Starts build/run/zorvi with the run folder as its current folder. Outside
// hosts (the update check, VK) go through a proxy on a closed local port, so
// the program never leaves this machine; the local test sites are reached
// directly.
pid_t StartZorvi(const std::vector<std::string>& extra) {
    const std::string proxy = "http://127.0.0.1:" + std::to_string(test::ClosedPort());
    pid_t pid = fork();
    if (pid == 0) {
        setenv("http_proxy", proxy.c_str(), 1);
        setenv("https_proxy", proxy.c_str(), 1);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        if (chdir(ZRV_RUN_DIR) != 0) _exit(127);
        std::vector<char*> argv;
        std::string exe = "./zorvi";
        argv.push_back(exe.data());
        std::vector<std::string> args = extra;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the process to end; its exit status, or -1 on time-out.
int WaitExit(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

} // namespace

TEST(Program, RestoresTabsAndWritesItsStoresOnSigterm) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    test::LocalServer site;
    std::atomic<int> hits{0};
    site.server().Get("/page.html", [&](const httplib::Request&, httplib::Response& r) {
        ++hits;
        r.set_content("<html><head><meta charset='utf-8'><title>Страница теста</title></head>"
                      "<body>Zorvi e2e</body></html>",
                      "text/html; charset=utf-8");
    });
    site.Start();
    const std::string user = home.path() + "/.config/Zorvi";
    const std::string page = site.url("/page.html");
    test::WriteFile(user + "/history.jso",
                    DumpJsonAscii(Json{{"tabs", Json::array({{{"title", "old"}, {"url", page}}})},
                                       {"trash", Json::array()}}));

    pid_t pid = StartZorvi({});
    ASSERT_GT(pid, 0);
    // The saved tab loads the page; give the title time to reach the tab.
    ASSERT_TRUE(test::PumpUntil([&] { return hits > 0; }, 60s))
        << "the restored tab never asked for the page";
    std::this_thread::sleep_for(3s);
    kill(pid, SIGTERM);
    ASSERT_EQ(WaitExit(pid, 60s), 0);

    auto history = ReadJsonFile(user + "/history.jso");
    ASSERT_EQ(history.status, JsonLoad::Ok);
    ASSERT_EQ(history.value["tabs"].size(), 1u) << history.value.dump();
    EXPECT_EQ(history.value["tabs"][0]["url"], page);
    EXPECT_EQ(history.value["tabs"][0]["title"], "Страница теста");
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
    pid_t pid = StartZorvi({"--safemode"});
    std::this_thread::sleep_for(8s);
    kill(pid, SIGTERM);
    ASSERT_EQ(WaitExit(pid, 60s), 0);
    auto history = ReadJsonFile(user + "/history.jso");
    ASSERT_EQ(history.status, JsonLoad::Ok);
    EXPECT_TRUE(history.value["tabs"].empty()) << history.value.dump();
}
