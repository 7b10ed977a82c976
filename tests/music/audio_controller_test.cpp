// The audio controller with the real finder against a local fake VK, the player on a scripted audio
// library.
#include "music/audio_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "core/charset.h"
#include "fake_audio_library.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

// VK audio search that knows a few titles; everything else finds nothing.
struct FakeVk {
    // Local HTTP server on which the constructor registers both handlers before starting it; the
    // handlers run on the server's threads.
    zrv::test::LocalServer srv;
    // Guards idAnswer, queries and urls, which the handlers read and write on server threads while
    // tests inspect or change them, so tests hold it when they edit these fields after start.
    std::mutex m;
    // Answer to the login check at /feed2.php; tests switch it to id -1 or to a non-JSON page to
    // make the controller's runs fail.
    std::string idAnswer = R"({"user":{"id":5}})";
    // Every q the /audio handler received, in arrival order, including those with no match, so
    // tests can count lookups and check which artist they used.
    std::vector<std::string> queries;
    std::map<std::string, std::string> urls; // "artist - title" -> URL

    FakeVk() {
        srv.server().Get("/feed2.php", [this](const httplib::Request&, httplib::Response& rs) {
            std::lock_guard<std::mutex> g(m);
            rs.set_content(idAnswer, "application/json");
        });
        // Builds one result block only when q exactly matches a key in urls; the artist is the
        // text before " - " and the title the text after it, e.g. "Band - One" gives dash 4,
        // artist "Band", title "One". The "VK " prefix on the artist lets tests see that a caption
        // came from this result.
        srv.server().Post("/audio", [this](const httplib::Request& rq, httplib::Response& rs) {
            std::lock_guard<std::mutex> g(m);
            std::string q = rq.get_param_value("q");
            queries.push_back(q);
            std::string html = "<html>";
            auto it = urls.find(q);
            if (it != urls.end()) {
                size_t dash = q.find(" - ");
                // The hidden input carries "url,duration", here the mapped URL and 200 seconds.
                html += "<div class=\"audio  fl_l\" id=\"a\"><a name=\"1_1\"></a>"
                        "<input type=\"hidden\" id=\"audio_info1_1\" value=\"" +
                        it->second + ",200\" /><b><a href=\"/s\" onclick=\"x; return false\">VK " +
                        q.substr(0, dash) + "</a></b><span class=\"title\">" + q.substr(dash + 3) +
                        "</span><span class=\"user\"></span>"
                        "<div class=\"duration fl_r\">3:20</div></div>";
            }
            // The whole page goes out after conversion by Utf8ToAnsi, not as UTF-8.
            rs.set_content(Utf8ToAnsi(html + "</html>"), "text/html");
        });
        srv.Start();
    }
    std::string base() {
        std::string u = srv.url("/");
        return u.substr(0, u.size() - 1);
    }
};

// Records what the controller hands to the downloader; a track is kept as "url|artist|title", so a
// track VK does not know shows as "|Band|Two".
struct Downloads : TAudioDownloadTarget {
    std::vector<std::string> tracks;
    std::vector<TDownloadAlbum> albums;
    void AddVKMusic(const std::string& url, const std::string& artist,
                    const std::string& title) override {
        tracks.push_back(url + "|" + artist + "|" + title);
    }
    void AddAlbum(const TDownloadAlbum& a) override { albums.push_back(a); }
};

// The default duration of 200 matches the duration the fake VK reports.
TMusicTrack Track(const std::string& title, const std::string& artist, int dur = 200) {
    TMusicTrack t;
    t.title = title;
    t.trackartist = artist;
    t.duration = dur;
    return t;
}

// Declaration order matters: vk is built before ctl, whose initialiser calls vk.base(), and audio
// before player. Album 0 holds three tracks and album 1 none; VK knows only "One" and "Three", so
// "Two" is never found.
struct ControllerFixture {
    zrv::test::TempHome home;
    FakeVk vk;
    zrv::test::FakeAudioLibrary audio;
    TPlay_Frame player{audio};
    Downloads downloads;
    TAlbumsModel model;
    TAlbumCommandSource view;
    TAudioController ctl{vk.base(), {}};

    ControllerFixture() {
        model.Atrist = "Band";
        TMusicAlbum a;
        a.title = "Hits";
        a.year = 2001;
        a.imagesrc = "http://img/serve/34/cover.png";
        a.tracks = {Track("One", "Band"), Track("Two", "Guest"), Track("Three", "Band")};
        model.Albums.push_back(a);
        model.Albums.push_back(TMusicAlbum{}); // an album without tracks
        // Wires the view, player and downloader into the controller before any command is sent.
        ctl.setAlbums(&view, &model);
        ctl.setPlayer(&player);
        ctl.setDownloader(&downloads);
        vk.urls["Band - One"] = "http://cdn/one.mp3";
        vk.urls["Band - Three"] = "http://cdn/three.mp3";
    }
};

// Queueing a track must not look it up; the lookup happens only after the first play fails for
// lack of a URL, and the found result then replaces the row's caption.
TEST(AudioController, QueuedCatalogueTrackGetsItsUrlWhenFirstPlayed) {
    ControllerFixture f;
    f.view.onTrackCommand(&f.view, 0, 0, tcToPlaylist);
    ASSERT_EQ(f.player.RowCount(), 1);
    EXPECT_EQ(f.player.RowCaption(0), "Band - One");
    EXPECT_TRUE(f.vk.queries.empty()); // nothing looked up yet

    f.player.PlayRow(0); // no URL: fails, and the controller asks VK
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return f.audio.Playing() == "http://cdn/one.mp3"; }));
    EXPECT_EQ(f.player.RowCaption(0), "VK Band - One");
    EXPECT_EQ(f.vk.queries, std::vector<std::string>{"Band - One"});

    // A stale address that VK no longer knows: marked not found, not retried.
    f.audio.failing.insert("http://cdn/one.mp3");
    {
        // Locked because the /audio handler reads urls on a server thread.
        std::lock_guard<std::mutex> g(f.vk.m);
        f.vk.urls.clear();
    }
    // The URL now fails to play and VK finds nothing, so the row becomes NotFound; waiting 1.5 s
    // and still seeing two queries shows there is no retry, and the current track stays row 0.
    f.player.PlayRow(0);
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return f.player.RowItem(0)->track.NotFound; }));
    zrv::test::PumpFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(f.vk.queries.size(), 2u);
    EXPECT_EQ(f.player.Track, 0u);
}

TEST(AudioController, PlayAndDownloadCommandsReachTheirTargets) {
    ControllerFixture f;
    // Row 2 is "Three", which VK knows, so it plays directly; row 1 is "Two", which VK lacks, so
    // the download gets an empty URL.
    f.view.onTrackCommand(&f.view, 2, 0, tcPlay);
    f.view.onTrackCommand(&f.view, 1, 0, tcDownload); // VK has no such track
    f.view.onTrackCommand(&f.view, 9, 0, tcPlay);     // no such track: ignored
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return f.downloads.tracks.size() == 1; }));
    EXPECT_EQ(f.audio.opened, std::vector<std::string>{"http://cdn/three.mp3"});
    // A direct play leaves the playlist without a current item.
    EXPECT_EQ(f.player.TrackItem, nullptr); // played outside the playlist
    EXPECT_EQ(f.downloads.tracks[0], "|Band|Two");
}

TEST(AudioController, AssemblesAnAlbumOnceEveryTrackIsLookedUp) {
    ControllerFixture f;
    f.model.Albums[0].tracks[1].trackartist = "Guest"; // a compilation track
    // DLAlbumWork is set synchronously by the first command, which makes the second one a no-op.
    f.view.onAlbumCommand(&f.view, 0, acDownload);
    EXPECT_TRUE(f.ctl.DLAlbumWork);
    f.view.onAlbumCommand(&f.view, 0, acDownload); // ignored while the first is prepared
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return f.downloads.albums.size() == 1; }));
    // Waiting a further 1.2 s and still seeing one album shows the second command queued nothing.
    zrv::test::PumpFor(std::chrono::milliseconds(1200));
    ASSERT_EQ(f.downloads.albums.size(), 1u);
    EXPECT_FALSE(f.ctl.DLAlbumWork);
    // Searched under the shown artist, stored under each track's own.
    EXPECT_EQ(f.vk.queries, (std::vector<std::string>{"Band - One", "Band - Two", "Band - Three"}));
    const TDownloadAlbum& a = f.downloads.albums[0];
    EXPECT_EQ(a.AlbumArtist, "Band");
    EXPECT_EQ(a.Album, "Hits");
    EXPECT_EQ(a.Year, 2001);
    // The cover URL's size segment 34 is replaced with 500.
    EXPECT_EQ(a.CoverUrl, "http://img/serve/500/cover.png");
    ASSERT_EQ(a.Tracks.size(), 3u);
    EXPECT_EQ(a.Tracks[0].Mp3Url, "http://cdn/one.mp3");
    EXPECT_TRUE(a.Tracks[1].NotFound);
    EXPECT_EQ(a.Tracks[1].Artist, "Guest");
    EXPECT_EQ(a.Tracks[1].Tiltle, "Two");
    EXPECT_EQ(a.Tracks[2].Mp3Url, "http://cdn/three.mp3");

    f.view.onAlbumCommand(&f.view, 0, acToPlaylist);
    EXPECT_EQ(f.player.RowCount(), 3);
}

// An empty album never sets DLAlbumWork; a login answer with id -1 calls onNeedAuth once, empties
// the queue and clears the flag, so a later album runs normally.
TEST(AudioController, EmptyAlbumsAndMissingLoginsDoNotBlockTheNextAlbum) {
    ControllerFixture f;
    f.view.onAlbumCommand(&f.view, 1, acDownload); // no tracks
    EXPECT_FALSE(f.ctl.DLAlbumWork);

    f.vk.idAnswer = R"({"user":{"id":-1}})";
    int auth = 0;
    f.ctl.onNeedAuth = [&](TAudioController*) { ++auth; };
    f.view.onAlbumCommand(&f.view, 0, acDownload);
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return auth == 1; }));
    EXPECT_FALSE(f.ctl.DLAlbumWork);
    EXPECT_TRUE(f.ctl.AudioFinder->TrackQueue.empty());

    {
        std::lock_guard<std::mutex> g(f.vk.m);
        f.vk.idAnswer = R"({"user":{"id":5}})";
    }
    f.view.onAlbumCommand(&f.view, 0, acDownload);
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return f.downloads.albums.size() == 1; }));
}

// The album's lookups survive a failed run (VK did not answer), and the next album command sets
// them going again; the play command lost in the same run does not come back.
TEST(AudioController, AlbumCommandRestartsAStalledQueue) {
    ControllerFixture f;
    {
        std::lock_guard<std::mutex> g(f.vk.m);
        // A non-JSON login answer stops the run before any search is sent.
        f.vk.idAnswer = "<html>down for maintenance</html>";
    }
    f.view.onTrackCommand(&f.view, 0, 0, tcPlay);
    f.view.onAlbumCommand(&f.view, 0, acDownload);
    // QueueStarted going false marks the end of the failed run; the album's three lookups stay
    // queued and the flag stays set.
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return !f.ctl.AudioFinder->QueueStarted; }));
    EXPECT_TRUE(f.ctl.DLAlbumWork);
    EXPECT_EQ(f.ctl.AudioFinder->TrackQueue.size(), 3u);
    {
        std::lock_guard<std::mutex> g(f.vk.m);
        f.vk.idAnswer = R"({"user":{"id":5}})";
    }
    // With the login answer restored, a new album command restarts the queue, and the three
    // searches are the only ones VK ever sees.
    f.view.onAlbumCommand(&f.view, 0, acDownload);
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return f.downloads.albums.size() == 1; }));
    EXPECT_EQ(f.downloads.albums[0].Tracks[2].Mp3Url, "http://cdn/three.mp3");
    EXPECT_EQ(f.audio.Playing(), ""); // the lost play command stays lost
    EXPECT_EQ(f.vk.queries, (std::vector<std::string>{"Band - One", "Band - Two", "Band - Three"}));
}

} // namespace
