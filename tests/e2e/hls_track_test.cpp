// A track whose address is an HLS playlist, through the whole program: a VK page
// asks to download it and adds it to the player; the download folder gets the
// source's MP3 frames with our tags around them, and the player's row plays it.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "downloads/hls_fixture.h"
#include "e2e/program_harness.h"
#include "e2e/ui_driver.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

TEST(HlsTrack, DownloadsAsTaggedMp3AndPlaysFromThePlayer) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::UiDriver ui;
    test::TempHome home;
    const test::HlsFixture& fx = test::SharedHlsFixture();

    // A fake VK in front of the real host names (the program's proxy): its page asks
    // for the download and adds the row; the track lives on VK's file host, which
    // this fake answers too, counting the segments asked for.
    const std::string url = "http://cs1.vkuseraudio.net/aes/index.m3u8";
    test::LocalServer vk;
    std::atomic<int> segments{0};
    vk.server().Get(R"(.*/aes/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
        std::string rel = "aes/" + std::string(req.matches[1]);
        if (rel.size() > 3 && rel.compare(rel.size() - 3, 3, ".ts") == 0) ++segments;
        std::string body = fx.Read(rel);
        if (body.empty()) {
            res.status = 404;
            return;
        }
        res.set_content(body, "application/octet-stream");
    });
    vk.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><head><meta charset='utf-8'></head><body><script>"
                        "window.addEventListener('load', function () { setTimeout(function () {"
                        "  zrvpc_AddToPlayer('" +
                            url +
                            "', 'Кино', 'Звезда');"
                            "  zrvpc_DownloadTrack('" +
                            url +
                            "', 'Кино', 'Звезда'); }, 300); });"
                            "</script></body></html>",
                        "text/html; charset=utf-8");
    });
    vk.server().set_keep_alive_max_count(1);
    vk.Start();
    const std::string user = home.path() + "/.config/Zorvi";
    test::WriteFile(user + "/settings.jso", R"({"RPanel":{"Hidden":0,"Width":420}})");
    test::WriteFile(user + "/history.jso",
                    R"({"tabs":[{"title":"vk","url":"http://vk.com/audio"}],"trash":[]})");

    pid_t pid = test::StartZorvi({}, vk.url(""));
    ASSERT_GT(pid, 0);
    test::ZorviStopper stopper(pid);
    const std::string target = home.path() + "/Downloads/Кино - Звезда.mp3";
    ASSERT_TRUE(
        test::PumpUntil([&] { return test::WithoutId3(test::ReadFile(target)) == fx.mp3; }, 90s))
        << "no tagged MP3 of the source's frames at " << target;
    std::string bytes = test::ReadFile(target);
    EXPECT_NE(bytes.find("TIT2"), std::string::npos); // the title tag
    EXPECT_FALSE(g_file_test((target + ".part").c_str(), G_FILE_TEST_EXISTS));

    // The next run plays the row the page added: every segment so far came in
    // for the download, the player's fetches come after.
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);
    std::filesystem::remove(user + "/history.jso");
    const int downloaded = segments;
    pid = stopper.pid = test::StartZorvi({}, vk.url(""));
    ASSERT_TRUE(ui.Attach(pid)) << "the program never appeared on the accessibility bus";
    auto row = ui.Wait({ATSPI_ROLE_TABLE_CELL, "Кино - Звезда"}, 30s);
    ASSERT_TRUE(row) << ui.Describe();
    // A double click on the row, as a user plays it.
    auto [x, y, w, h] = test::UiDriver::Extents(row);
    std::system(("xdotool mousemove " + std::to_string(x + w / 2) + " " +
                 std::to_string(y + h / 2) + " click --repeat 2 --delay 80 1")
                    .c_str());
    EXPECT_TRUE(test::PumpUntil([&] { return segments > downloaded; }, 30s))
        << "the player never fetched a segment of the playlist";
    // Playing: the time label counts up from 0:00 against the track's 0:12.
    std::string time = ui.WaitText(
        [](const std::string& t) {
            return t.find(" / 0:12") != std::string::npos && t.rfind("0:00", 0) != 0;
        },
        20s);
    EXPECT_FALSE(time.empty()) << ui.Describe();
    test::SaveScreen("hls_track_playing");
    kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
    stopper.pid = -1;
}
