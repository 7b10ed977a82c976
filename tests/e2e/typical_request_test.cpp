// The typical request, through the whole program: a VK page asks to download a track; the file
// arrives in the download folder under "artist - title.mp3", fetched in parts and tagged, and the
// panel is left open.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/json_file.h"
#include "e2e/program_harness.h"
#include "e2e/ui_driver.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

namespace {

// A user folder whose one saved tab is VK's audio page, with the right panel closed.
std::string UserWithVkAudioTab(const test::TempHome& home) {
    const std::string user = home.path() + "/.config/Zorvi";
    test::WriteFile(user + "/settings.jso", R"({"RPanel":{"Hidden":1}})");
    test::WriteFile(user + "/history.jso",
                    R"({"tabs":[{"title":"vk","url":"http://vk.com/audio"}],"trash":[]})");
    return user;
}

} // namespace


TEST(TypicalRequest, VKPageDownloadButtonBringsATaggedFileIntoTheDownloadFolder) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    const std::string mp3 = test::SilentMp3(200);

    // The track's own server, reached directly.
    test::LocalServer files;
    std::atomic<int> rangeRequests{0};
    files.server().Get("/song.mp3", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_header("Range")) ++rangeRequests;
        res.set_content(mp3, "audio/mpeg"); // cpp-httplib answers ranges with 206 itself
    });
    files.Start();
    const std::string trackUrl = files.url("/song.mp3");

    // A fake VK in front of the real host name: the program's proxy. Its page
    // presses the download button as soon as it has loaded.
    test::LocalServer vk;
    std::atomic<int> vkHits{0};
    vk.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++vkHits;
        res.set_content("<html><head><meta charset='utf-8'><title>Музыка</title></head><body>"
                        "<script>window.addEventListener('load', function () {"
                        "  setTimeout(function () { zrvpc_DownloadTrack('" +
                            trackUrl +
                            "', 'Кино', 'Группа крови'); }, 300); });</script>"
                            "</body></html>",
                        "text/html; charset=utf-8");
    });
    vk.Start();

    const std::string user = UserWithVkAudioTab(home);

    pid_t pid = test::StartZorvi({}, vk.url(""));
    ASSERT_GT(pid, 0);
    const std::string target = home.path() + "/Downloads/Кино - Группа крови.mp3";
    // Done when the tag is in front of the audio.
    bool arrived =
        test::PumpUntil([&] { return test::ReadFile(target).rfind("ID3", 0) == 0; }, 90s);
    std::this_thread::sleep_for(2s);
    test::SaveScreen("typical_request_downloaded");
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);
    ASSERT_GT(vkHits.load(), 0) << "the VK page was never asked for";
    ASSERT_TRUE(arrived) << "no tagged file at " << target;

    std::string bytes = test::ReadFile(target);
    EXPECT_EQ(bytes.substr(0, 3), "ID3");
    EXPECT_NE(bytes.find(mp3.substr(0, 417 * 3)), std::string::npos); // the audio itself is intact
    EXPECT_GE(rangeRequests.load(), 3);                               // fetched in parallel parts
    auto settings = ReadJsonFile(user + "/settings.jso");
    ASSERT_EQ(settings.status, JsonLoad::Ok);
    EXPECT_EQ(settings.value["RPanel"]["Hidden"], 0); // the panel was opened for the download
}

TEST(TypicalRequest, AddToPlayerKeepsTheCollapsedPanelAndThePlaylistSurvivesARestart) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::UiDriver ui;
    test::TempHome home;
    test::LocalServer vk;
    std::atomic<int> vkHits{0}, mp3Hits{0};
    // The track lives on VK's file host, which the proxy (this fake) answers too.
    vk.server().Get(R"(.*/a\.mp3)", [&](const httplib::Request&, httplib::Response& res) {
        ++mp3Hits;
        res.set_content(test::SilentMp3(400), "audio/mpeg");
    });
    vk.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++vkHits;
        res.set_content(
            "<html><head><meta charset='utf-8'></head><body><script>"
            "window.addEventListener('load', function () { setTimeout(function () {"
            "  zrvpc_AddToPlayer('http://cs1.vkuseraudio.net/a.mp3', 'Ария', 'Штиль'); }, 300); });"
            "</script></body></html>",
            "text/html; charset=utf-8");
    });
    vk.Start();
    const std::string user = UserWithVkAudioTab(home);

    pid_t pid = test::StartZorvi({}, vk.url(""));
    ASSERT_TRUE(test::PumpUntil([&] { return vkHits > 0; }, 60s));
    std::this_thread::sleep_for(4s);
    test::SaveScreen("added_to_player");
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);

    auto playlist = ReadJsonFile(user + "/playlist.jso");
    ASSERT_EQ(playlist.status, JsonLoad::Ok);
    const std::string text = DumpJsonAscii(playlist.value);
    EXPECT_NE(text.find("http://cs1.vkuseraudio.net/a.mp3"), std::string::npos) << text;
    auto settings = ReadJsonFile(user + "/settings.jso");
    EXPECT_EQ(settings.value["RPanel"]["Hidden"], 1);

    // The next run, with the panel open, starts with the same playlist, plays
    // the row from the file host, and writes the playlist back unchanged.
    std::filesystem::remove(user + "/history.jso");
    test::WriteFile(user + "/settings.jso", R"({"RPanel":{"Hidden":0,"Width":420}})");
    EXPECT_EQ(mp3Hits, 0) << "added tracks do not play by themselves";
    pid = test::StartZorvi({}, vk.url(""));
    ASSERT_TRUE(ui.Attach(pid)) << "the program never appeared on the accessibility bus";
    auto row = ui.Wait({ATSPI_ROLE_TABLE_CELL, "Ария - Штиль"}, 30s);
    ASSERT_TRUE(row) << ui.Describe();
    if (!ui.Act(row, "activate")) {
        auto [x, y, w, h] = test::UiDriver::Extents(row);
        std::system(("xdotool mousemove " + std::to_string(x + w / 2) + " " +
                     std::to_string(y + h / 2) + " click --repeat 2 --delay 80 1")
                        .c_str());
    }
    EXPECT_TRUE(test::PumpUntil([&] { return mp3Hits > 0; }, 30s))
        << "the playlist row was never played from its file host";
    std::this_thread::sleep_for(1s);
    test::SaveScreen("added_track_playing");
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitExit(pid, 60s), 0);
    EXPECT_EQ(DumpJsonAscii(ReadJsonFile(user + "/playlist.jso").value), text);
}
