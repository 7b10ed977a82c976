// The music search in the whole program: a VK page's now-playing report opens that artist in the
// right panel, fetched from the catalogue through a local fake of the outside sites.
#include <gtest/gtest.h>
#include <signal.h>

#include <mutex>
#include <thread>

#include "e2e/program_harness.h"
#include "e2e/ui_driver.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

namespace {

std::string Fixture(const std::string& name) {
    return test::ReadFile(std::string(ZRV_SOURCE_DIR) + "/tests/music/fixtures/" + name);
}

// A VK page that reports its playing track once it has loaded.
std::string NowPlayingPage(const std::string& artist) {
    return "<html><head><meta charset='utf-8'></head><body><script>"
           "window.addEventListener('load', function () {"
           "  setTimeout(function () { zrvpc_NewTrack('" +
           artist + "', 'Кукушка'); }, 300); });</script></body></html>";
}

} // namespace

TEST(MusicSearch, NowPlayingOnAVkPageLoadsThatArtistFromTheCatalogueOnce) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    // One fake for every outside host, as the program's proxy.
    test::LocalServer sites;
    std::mutex m;
    std::vector<std::string> seen; // host + path of every request
    sites.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        {
            std::lock_guard<std::mutex> g(m);
            seen.push_back(host + " " + req.path);
        }
        if (host.find("lastfm") != std::string::npos &&
            req.path.find("/+wiki") != std::string::npos) {
            res.set_content(Fixture("artist_wiki.html"), "text/html; charset=utf-8");
        } else if (host.find("vk.com") != std::string::npos) {
            // The page reports the same track twice, as a player page does on every tick.
            res.set_content(
                "<html><head><meta charset='utf-8'></head><body><script>"
                "window.addEventListener('load', function () {"
                "  setTimeout(function () { zrvpc_NewTrack('&#1050;ино', 'Кукушка'); }, 300);"
                "  setTimeout(function () { zrvpc_NewTrack('Кино', 'Кукушка'); }, 1500); });"
                "</script></body></html>",
                "text/html; charset=utf-8");
        } else {
            res.status = 404;
        }
    });
    sites.Start();
    auto count = [&](const std::string& part) {
        std::lock_guard<std::mutex> g(m);
        int n = 0;
        for (const auto& s : seen)
            n += s.find(part) != std::string::npos;
        return n;
    };

    const std::string user = home.path() + "/.config/Zorvi";
    test::WriteFile(user + "/history.jso",
                    R"({"tabs":[{"title":"vk","url":"http://vk.com/audio"}],"trash":[]})");
    pid_t pid = test::StartZorvi({}, sites.url(""));
    ASSERT_GT(pid, 0);
    const bool asked = test::PumpUntil([&] { return count("+wiki") > 0; }, 60s);
    test::PumpUntil([&] { return count("img.test") > 0; }, 10s); // the artist's picture
    std::this_thread::sleep_for(3s);                             // the second report has come too
    test::SaveScreen("music_search_now_playing");
    kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);

    ASSERT_TRUE(asked) << "the artist page was never asked for";
    std::vector<std::string> log;
    {
        std::lock_guard<std::mutex> g(m);
        log = seen;
    }
    // The artist's name reaches the catalogue decoded and percent-encoded.
    EXPECT_EQ(count("www.lastfm.ru"), 1);
    EXPECT_EQ(count("/music/Кино/+wiki") + count("/music/%D0%9A%D0%B8%D0%BD%D0%BE/+wiki"), 1)
        << ::testing::PrintToString(log);
    EXPECT_EQ(count("img.test"), 1) << ::testing::PrintToString(log);
}

TEST(MusicSearch, TheTracksButtonOpensTheVkAudioSearchForTheArtistInANewTab) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display";
    test::TempHome home;
    test::LocalServer sites;
    sites.server().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        const std::string host = req.get_header_value("Host");
        if (host.find("lastfm") != std::string::npos)
            res.set_content(Fixture("artist_wiki.html"), "text/html; charset=utf-8");
        else if (host.find("vk.com") != std::string::npos)
            res.set_content(NowPlayingPage("Кино"), "text/html; charset=utf-8");
        else
            res.status = 404;
    });
    sites.Start();
    test::WriteFile(home.path() + "/.config/Zorvi/history.jso",
                    R"({"tabs":[{"title":"vk","url":"http://vk.com/audio"}],"trash":[]})");
    test::UiDriver ui;
    if (!ui.Ready()) GTEST_SKIP() << "no accessibility bus";
    pid_t pid = test::StartZorvi({}, sites.url(""));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(ui.Attach(pid));
    // The artist view shows once the page has reported its track.
    test::UiWidget tracks = ui.Wait({ATSPI_ROLE_PUSH_BUTTON, "Композиции", true}, 60s);
    ASSERT_TRUE(tracks) << ui.Describe();
    ASSERT_TRUE(ui.WaitLabel("Кино ", 20s)) << ui.Describe();
    ASSERT_TRUE(ui.Act(tracks, "click"));
    std::string address;
    test::PumpUntil(
        [&] {
            for (const auto& w : ui.FindAll({ATSPI_ROLE_TEXT, "", true})) {
                const std::string t = test::UiDriver::Text(w);
                if (t.rfind("https://vk.com/search", 0) == 0) address = t;
            }
            return !address.empty();
        },
        30s);
    test::SaveScreen("music_search_vk_audio_search");
    kill(pid, SIGTERM);
    EXPECT_EQ(test::WaitExit(pid, 60s), 0);
    // The artist goes into the VK search as percent-encoded UTF-8.
    EXPECT_NE(address.find("audio"), std::string::npos) << address;
    EXPECT_NE(address.find("%D0%9A%D0%B8%D0%BD%D0%BE"), std::string::npos) << address;
}
