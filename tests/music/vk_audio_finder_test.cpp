// The VK audio finder against a local fake VK: the run, the pause, need-auth, lost answers, parsing
// and ranking.
#include "music/vk_audio_finder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "core/charset.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono;

namespace {

// Fixture reads a file from the fixtures folder under the source tree named by ZRV_SOURCE_DIR.
std::string Fixture(const std::string& name) {
    return zrv::test::ReadFile(std::string(ZRV_SOURCE_DIR) + "/tests/music/fixtures/" + name);
}

// Want builds the track a lookup asks for; a Duration of 0 means none was given.
TVKAudioTrack Want(const std::string& artist, const std::string& title, int dur = 0) {
    TVKAudioTrack t;
    t.Artist = artist;
    t.Title = title;
    t.Duration = dur;
    return t;
}

// FakeVk plays VK on a local server. GET /feed2.php answers the id request with idAnswer and
// records the Cookie header. POST /audio records the form body and arrival time and answers
// searchAnswer. Handlers take m because the tests read and change these fields between requests;
// idRequests is atomic so it can also be read without the lock.
struct FakeVk {
    zrv::test::LocalServer srv;
    std::mutex m;
    std::string idAnswer = R"({"user":{"id":77}})";
    std::string searchAnswer = Fixture("vk_search.html");
    std::vector<std::string> forms, cookies;
    std::vector<steady_clock::time_point> searchTimes;
    std::atomic<int> idRequests{0};

    FakeVk() {
        srv.server().Get("/feed2.php", [this](const httplib::Request& rq, httplib::Response& rs) {
            std::lock_guard<std::mutex> g(m);
            ++idRequests;
            cookies.push_back(rq.get_header_value("Cookie"));
            rs.set_content(idAnswer, "application/json");
        });
        srv.server().Post("/audio", [this](const httplib::Request& rq, httplib::Response& rs) {
            std::lock_guard<std::mutex> g(m);
            forms.push_back(rq.body);
            searchTimes.push_back(steady_clock::now());
            // The fixture is stored as UTF-8 and sent converted to windows-1251, matching the
            // charset named in the Content-Type header.
            rs.set_content(Utf8ToAnsi(searchAnswer), "text/html; charset=windows-1251");
        });
        srv.Start();
    }
    // base drops the trailing slash of url("/"), so a URL ending in ":port/" becomes one ending in
    // ":port" and the finder can append its own paths.
    std::string base() {
        std::string u = srv.url("/");
        return u.substr(0, u.size() - 1);
    }
};

// Report keeps each onTrackFound call together with the time it came, so tests can check both
// order and spacing.
struct Report {
    TVKAudioTrack track;
    TVKAudioDestination dest;
    int tag;
    steady_clock::time_point at;
};

// FinderFixture points a finder at the fake VK with a cookie provider that records each URL it is
// asked about. While answerCookies is set, the provider hands back two cookies on the next idle
// pass; when it is cleared, done is never called.
struct FinderFixture {
    zrv::test::TempHome home;
    FakeVk vk;
    bool answerCookies = true;
    std::vector<std::string> cookieUrls;
    TVKAudioFinder finder{vk.base(), [this](const std::string& url, auto done) {
                              cookieUrls.push_back(url);
                              if (answerCookies)
                                  RunWhenIdle([done] { done("remixsid=abc; remixlang=0"); });
                          }};
    std::vector<Report> reports;
    int needAuth = 0;

    FinderFixture() {
        finder.onTrackFound = [this](void*, const TVKAudioTrack& t, TVKAudioDestination d,
                                     int tag) {
            reports.push_back({t, d, tag, steady_clock::now()});
        };
        finder.onNeedAuth = [this](TVKAudioFinder*) { ++needAuth; };
    }
    // WaitReports pumps the main loop until at least n reports have arrived or the limit passes,
    // which is 10 s by default.
    bool WaitReports(size_t n, milliseconds limit = seconds(10)) {
        return zrv::test::PumpUntil([&] { return reports.size() >= n; }, limit);
    }
};

// Two lookups share one run. The first is matched and reported with the VK row's data. For the
// second nothing ranks high enough, so it comes back as it was asked.
TEST(VKAudioFinder, ServesTwoLookupsInOrderASecondApart) {
    FinderFixture f;
    f.finder.SearchTrack(Want("Artist", "Song", 215), vmdPlay, 5);
    f.finder.SearchTrack(Want("Nothing", "Here"), vmdDownload, 7);
    ASSERT_TRUE(f.WaitReports(2));
    // QueueStarted drops once the last queued lookup is done, ending the run.
    EXPECT_TRUE(zrv::test::PumpUntil([&] { return !f.finder.QueueStarted; }));

    EXPECT_EQ(f.reports[0].tag, 5);
    EXPECT_EQ(f.reports[0].dest, vmdPlay);
    // The reported track takes the best-ranked fixture row's URL, ID, duration, and lower-case
    // artist and title in place of what was asked.
    EXPECT_EQ(f.reports[0].track.URL, "http://cs2.vk.test/u2/a2.mp3");
    EXPECT_EQ(f.reports[0].track.ID, "22_202");
    EXPECT_EQ(f.reports[0].track.Artist, "artist");
    EXPECT_EQ(f.reports[0].track.Title, "song");
    EXPECT_EQ(f.reports[0].track.Duration, 215);

    EXPECT_EQ(f.reports[1].tag, 7);
    EXPECT_EQ(f.reports[1].track.URL, ""); // nothing ranked: reported unchanged
    EXPECT_EQ(f.reports[1].track.Title, "Here");

    std::lock_guard<std::mutex> g(f.vk.m);
    // Both searches belong to one run, so one id request serves them.
    EXPECT_EQ(f.vk.idRequests.load(), 1); // one id per run
    ASSERT_EQ(f.vk.forms.size(), 2u);
    // The form fields are in key order, with q being "Artist - Song" percent-encoded, including
    // the dash as %2D.
    EXPECT_EQ(f.vk.forms[0],
              "act=search&al=1&gid=0&id=77&offset=0&performer=0&q=Artist%20%2D%20Song&sort=0");
    // Both cookies (curl's cookie engine puts longer names first).
    EXPECT_EQ(f.vk.cookies[0], "remixlang=0; remixsid=abc");
    // The second search is sent between 900 and 2500 ms after the first report, which keeps
    // lookups about a second apart.
    auto gap = duration_cast<milliseconds>(f.vk.searchTimes[1] - f.reports[0].at).count();
    EXPECT_GE(gap, 900);
    EXPECT_LE(gap, 2500);
}

// An id of -1 means login is needed. onNeedAuth fires once and the run stops with the lookup still
// queued. After ClearQueue, a new lookup makes a fresh id request and is served.
TEST(VKAudioFinder, NeedAuthEndsTheRunAndTheNextLookupAsksAgain) {
    FinderFixture f;
    f.vk.idAnswer = R"({"user":{"id":-1}})";
    f.finder.SearchTrack(Want("Artist", "Song", 215), vmdPlay, 1);
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return f.needAuth == 1; }));
    EXPECT_FALSE(f.finder.QueueStarted);
    EXPECT_EQ(f.finder.TrackQueue.size(), 1u); // left for the owner to clear
    f.finder.ClearQueue();
    {
        std::lock_guard<std::mutex> g(f.vk.m);
        f.vk.idAnswer = R"({"user":{"id":77}})";
    }
    f.finder.SearchTrack(Want("Artist", "Song", 215), vmdDownload, 2);
    ASSERT_TRUE(f.WaitReports(1));
    EXPECT_EQ(f.reports[0].tag, 2);
    // Two id requests, one per run, but only the second run reached a search.
    EXPECT_EQ(f.vk.idRequests.load(), 2);
    EXPECT_TRUE(f.vk.forms.size() == 1u);
}

// A failed run (an id answer that is not JSON, a step that times out, no HTTP answer) ends; the
// play lookups it held are dropped so they cannot start music later, the downloads stay queued
// and are served by the next run.
TEST(VKAudioFinder, FailedRunsEndDropTheirPlayLookupsAndKeepDownloads) {
    // tags lists the report tags in the order they arrived.
    auto tags = [](const std::vector<Report>& r) {
        std::vector<int> t;
        for (auto& x : r)
            t.push_back(x.tag);
        return t;
    };
    // An id answer that is not JSON.
    {
        FinderFixture f;
        f.vk.idAnswer = "<html>maintenance</html>";
        f.finder.SearchTrack(Want("Artist", "Song", 215), vmdPlay, 1);
        f.finder.SearchTrack(Want("Artist", "Song", 215), vmdDownload, 2);
        // Of these four lookups, only the two downloads (tags 2 and 4) outlive the failed run, as
        // the queue size of 2 shows; the play and URL-update lookups are dropped.
        f.finder.SearchTrack(Want("Artist", "Song", 215), vmdUpdateUrl, 3);
        f.finder.SearchTrack(Want("Artist", "Song", 215), vmdDownloadAlbum, 4);
        ASSERT_TRUE(zrv::test::PumpUntil([&] { return !f.finder.QueueStarted; }));
        EXPECT_EQ(f.finder.TrackQueue.size(), 2u);
        {
            std::lock_guard<std::mutex> g(f.vk.m);
            f.vk.idAnswer = R"({"user":{"id":77}})";
        }
        f.finder.SearchTrack(Want("Artist", "Song", 215), vmdPlay, 5);
        ASSERT_TRUE(f.WaitReports(3));
        // Extra pumping after three reports gives any late report of a dropped lookup time to
        // appear before the tags are compared.
        zrv::test::PumpFor(milliseconds(300));
        EXPECT_EQ(tags(f.reports), (std::vector<int>{2, 4, 5}));
    }
    // A cookie store that never answers: the step time-out ends the run.
    {
        FinderFixture f;
        f.answerCookies = false;
        // A 300 ms step interval makes the stalled cookie step end the run quickly.
        f.finder.StepTimer.setInterval(300);
        f.finder.SearchTrack(Want("Artist", "Song", 215), vmdPlay, 1);
        // SearchTrack starts the run at once, before any answer.
        EXPECT_TRUE(f.finder.QueueStarted);
        ASSERT_TRUE(zrv::test::PumpUntil([&] { return !f.finder.QueueStarted; }, seconds(3)));
        EXPECT_TRUE(f.finder.TrackQueue.empty());
        f.answerCookies = true;
        f.finder.SearchTrack(Want("Artist", "Song", 215), vmdPlay, 2);
        ASSERT_TRUE(f.WaitReports(1));
        zrv::test::PumpFor(milliseconds(300));
        EXPECT_EQ(tags(f.reports), (std::vector<int>{2}));
    }
    // No HTTP answer at all.
    {
        zrv::test::TempHome home;
        // Nothing listens on ClosedPort, so every request fails; the cookie provider is empty.
        TVKAudioFinder finder("http://127.0.0.1:" + std::to_string(zrv::test::ClosedPort()), {});
        finder.SearchTrack(Want("a", "b"), vmdPlay, 1);
        finder.SearchTrack(Want("a", "b"), vmdDownload, 2);
        EXPECT_TRUE(zrv::test::PumpUntil([&] { return !finder.QueueStarted; }));
        ASSERT_EQ(finder.TrackQueue.size(), 1u);
        // Only the download lookup (tag 2) is left queued for a later run.
        EXPECT_EQ(finder.TrackQueue.front()->tag, 2);
    }
}

// ClearQueue while the id answer is still on its way: that answer is dropped, nothing is reported
// and the run ends.
TEST(VKAudioFinder, ClearedQueueDropsTheAnswerInFlight) {
    FinderFixture f;
    f.finder.SearchTrack(Want("Artist", "Song", 215), vmdPlay, 1);
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return f.vk.idRequests.load() == 1; }));
    f.finder.ClearQueue();
    zrv::test::PumpFor(milliseconds(500));
    EXPECT_TRUE(f.reports.empty());
    EXPECT_FALSE(f.finder.QueueStarted);
}

// The fixture holds three rows. They check ID, URL and duration parsing, the removal of a lyrics
// link from a title, and character-reference decoding, where an unknown named reference like
// &bogus; is kept as written.
TEST(VKParser, ParsesCleansAndDecodesTheAnswer) {
    TVKParser p("http://127.0.0.1:1", {});
    p.parseMusic(Fixture("vk_search.html"));
    ASSERT_EQ(p.MusicSearchResult.size(), 3u);
    const auto& a = p.MusicSearchResult[0];
    EXPECT_EQ(a.ID, "-11_101");
    EXPECT_EQ(a.URL, "http://cs1.vk.test/u1/a1.mp3");
    EXPECT_EQ(a.Duration, 300);
    EXPECT_EQ(a.Artist, "Artist feat. X");
    EXPECT_EQ(a.Title, "Song (remix)");
    EXPECT_EQ(p.MusicSearchResult[1].Title, "song"); // the lyrics link is cleaned away
    EXPECT_EQ(p.MusicSearchResult[2].Artist, "Кино & Co");
    EXPECT_EQ(p.MusicSearchResult[2].Title, "Rock & Roll АА &bogus; \xEF\xBF\xBD");

    // Each parse replaces the previous result, so an answer with no rows leaves it empty.
    p.parseMusic("<html>no audio here</html>");
    EXPECT_TRUE(p.MusicSearchResult.empty());
}

// Named, decimal and hex references are decoded, and &#$ and &#0x prefixes read as hex too.
// Decoding makes one pass only, and a bare ampersand, a missing semicolon or bad digits are left
// as written.
TEST(VKParser, DecodesCharacterReferences) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Rock &amp; Roll", "Rock & Roll"},
        {"&#1040;", "А"},
        {"&#x410;&#$410;&#0x410;", "ААА"},
        {"&lt;b&gt;&nbsp;&quot;", "<b> \""},
        {"&amp;amp;", "&amp;"}, // one pass only
        {"a & b", "a & b"},
        {"&#12", "&#12"}, // no closing semicolon
        {"&#xZZ;", "&#xZZ;"},
        {"tail &", "tail &"},
        {"&#55296;", "\xEF\xBF\xBD"}, // a lone surrogate is no character
    };
    for (auto& c : cases)
        EXPECT_EQ(VKDecode(c.in), c.out) << c.in;
}

// Scores seen here: an exact match with the same duration scores 6; a decorated artist and title
// scores 2; unrelated text scores 1. The first highest score wins, and a best score of 1 gives -1.
TEST(VKRanker, ScoresAndPicksTheFirstBest) {
    TVKRanker r;
    TVKAudioTrack want = Want("Artist", "Song", 215);
    TVKAudioTracks c = {Want("Artist feat. X", "Song (remix)", 300), Want("artist", "song", 215),
                        Want("Other", "Other", 212)};
    EXPECT_EQ(r.GetTopRanked(want, c), 1);
    // Ranks keeps the last call's scores, one per candidate in input order.
    EXPECT_EQ(r.Ranks, (std::vector<int32_t>{2, 6, 1}));
    EXPECT_EQ(r.GetTopRanked(want, {c[0], c[2]}), 0); // 2 wins when nothing is higher
    EXPECT_EQ(r.GetTopRanked(want, {c[2]}), -1);      // 1 never wins
    EXPECT_EQ(r.GetTopRanked(want, {c[0], c[0]}), 0); // ties: VK's order
    // Letter case is ignored for Cyrillic as well as Latin, and this pair scores 4.
    EXPECT_EQ(r.GetTopRanked(Want("КИНО", "Группа крови"), {Want("кино", "группа КРОВИ", 280)}), 0);
    EXPECT_EQ(r.Ranks[0], 4); // Cyrillic folds too
    // SetRanks fills Ranks without picking a winner.
    r.SetRanks(Want("", "x"), {Want("", "x"), Want("y", "x")});
    EXPECT_EQ(r.Ranks, (std::vector<int32_t>{6, 4})); // an empty artist matches only an empty one
}

} // namespace
