// A track download interrupted by closing the program (SIGTERM) carries on
// at the next start and ends byte-exact: [ID3v2][the served bytes][ID3v1].
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "core/json_file.h"
#include "downloads/file_server.h"
#include "e2e/program_harness.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

TEST(DownloadRestart, ClosingMidDownloadResumesAfterTheNextStart) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    std::string body = test::SilentMp3(6000); // 2.5 MB
    test::FileServer files(body);
    files.options().rateBytesPerSec = 150'000;
    files.Start();

    // The VK page asks for the track once; the second run must carry on by itself.
    test::LocalServer vk;
    std::atomic<int> hits{0};
    std::atomic<bool> secondRun{false};
    vk.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        ++hits;
        // As a proxy it sees absolute addresses. The first run may load the
        // page twice (the tab becomes a VK view once the page is there), so
        // every load of the first run asks; the second run must carry on by itself.
        bool ask = req.path.find("/audio") != std::string::npos && !secondRun;
        std::string call =
            ask ? "zrvpc_DownloadTrack('" + files.url() + "', 'Кино', 'Звезда');" : "";
        res.set_content("<html><head><meta charset='utf-8'></head><body><script>"
                        "window.addEventListener('load', function () { setTimeout(function () { " +
                            call + " }, 300); });</script></body></html>",
                        "text/html; charset=utf-8");
    });
    vk.Start();
    const std::string user = home.path() + "/.config/Zorvi";
    test::WriteFile(user + "/history.jso",
                    R"({"tabs":[{"title":"vk","url":"http://vk.com/audio"}],"trash":[]})");
    const std::string target = home.path() + "/Downloads/Кино - Звезда.mp3";

    pid_t pid = test::StartZorvi({}, vk.url(""));
    test::ZorviStopper stopper(pid);
    ASSERT_TRUE(test::PumpUntil([&] { return files.requests() >= 4; }, 60s))
        << "VK page hits: " << hits << ", file requests: " << files.requests();
    std::this_thread::sleep_for(1500ms);
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);
    stopper.pid = -1;
    ASSERT_TRUE(g_file_test((target + ".state").c_str(), G_FILE_TEST_EXISTS));
    auto list = ReadJsonFile(user + "/downloads.jso");
    ASSERT_EQ(list.status, JsonLoad::Ok);
    EXPECT_EQ(list.value["downloads"][0]["state"], 1) << DumpJsonAscii(list.value); // queued

    int before = files.requests();
    files.options().rateBytesPerSec = 0;
    secondRun = true;
    pid = test::StartZorvi({}, vk.url(""));
    test::ZorviStopper again(pid);
    bool done = test::PumpUntil(
        [&] { return !g_file_test((target + ".state").c_str(), G_FILE_TEST_EXISTS); }, 60s);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(done) << "the download did not finish after the restart";
    std::string f = test::ReadFile(target);
    ASSERT_EQ(f.substr(0, 3), "ID3");
    size_t head = 10;
    for (int i = 6; i < 10; ++i)
        head += static_cast<size_t>(f[i] & 0x7F) << (7 * (9 - i));
    ASSERT_EQ(f.size(), head + body.size() + 128);
    EXPECT_TRUE(f.compare(head, body.size(), body) == 0);
    EXPECT_EQ(f.substr(f.size() - 128, 3), "TAG");
    // The second run asked only for the missing ranges.
    auto ranges = files.ranges();
    for (size_t i = before; i < ranges.size(); ++i)
        EXPECT_NE(ranges[i], "") << "a fresh start instead of a resume";
}
