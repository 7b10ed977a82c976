// The download list: names and folders, the queue, reordering, totals, albums end to end.
#include "downloads/download_frame.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/settings.h"
#include "downloads/fake_desktop.h"
#include "downloads/file_server.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// The download folder is written to the settings before the frame is built, so the constructor
// picks it up. The body is 600,003 bytes, ending in "end".
struct FrameFixture : ::testing::Test {
    test::TempHome home;
    test::RecordingDesktop desktop;
    std::string dir = home.file("dl");
    std::string body = std::string(600'000, 'b') + "end";
    test::FileServer server{body};
    std::unique_ptr<TDownload_Frame> frame;

    void SetUp() override {
        GetSettings().setString("DownloadDir", dir);
        frame = std::make_unique<TDownload_Frame>();
        frame->PanelsOrderTimer().setEnabled(false); // the tests tick by hand
    }
    void TearDown() override {
        frame.reset();
        FreeSettings();
    }
    std::vector<TDownloadElementState> States() {
        std::vector<TDownloadElementState> s;
        for (auto& e : frame->elements())
            s.push_back(e->state());
        return s;
    }
    // Adds n tracks by artist "A", titled T0 to Tn-1, all with the same server address. If slots
    // are free, they start as they are added.
    std::vector<TDownload_Element*> AddTracks(int n) {
        std::vector<TDownload_Element*> out;
        for (int i = 0; i < n; ++i)
            out.push_back(frame->AddVKMusic(server.url(), "A", "T" + std::to_string(i)));
        return out;
    }
};

// Short names so that the expected state lists read as tables.
constexpr auto D = desDownloading;
constexpr auto Q = desQueued;
constexpr auto S = desStopped;

TEST_F(FrameFixture, UsesTheConfiguredFolderAndCreatesIt) {
    EXPECT_EQ(frame->DownloadDir, dir);
    EXPECT_TRUE(g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR));
    EXPECT_EQ(frame->statusSpeedText(), "0,00 КБайт/сек");
}

TEST_F(FrameFixture, NamesFilesAfterTheRequest) {
    // Stopping all first keeps the added elements queued, so only naming is checked.
    frame->sSpeedButton38Click(); // nothing starts
    // The query is dropped from a URL's file name, and a trailing slash becomes "_". A page gets
    // ".html". A track becomes "Artist - Title.mp3" with ":" and "?" replaced, while an empty
    // artist drops the " - " and keeps "<" and ">". A video title is trimmed and takes the
    // extension from its URL.
    struct Case {
        TDownload_Element* e;
        const char* name;
        TZrvDowndloadType kind;
        bool tagger;
    } cases[] = {
        {frame->AddFile("http://h/a/b.mp3?x=1"), "b.mp3", dtUrl, false},
        {frame->AddFile("http://h/a/b/"), "b_", dtUrl, false},
        {frame->AddSavePage("http://h/page?id=1"), "page.html", dtUrl, false},
        {frame->AddVKMusic("u", "Artist", "Title: part?"), "Artist - Title_ part_.mp3", dtVKMusic,
         true},
        {frame->AddVKMusic("u", "", "Only <title>"), "Only <title>.mp3", dtVKMusic, true},
        {frame->AddVKVideo("http://h/v/clip.mp4?e=1", "  My clip "), "My clip.mp4", dtVKVideo,
         false},
    };
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.e->filepath, dir + "/" + c.name);
        EXPECT_EQ(c.e->downloadType, c.kind);
        EXPECT_EQ(c.e->tagger != nullptr, c.tagger) << c.name;
        // Element names follow creation order, DWLFrame0 to DWLFrame5, which matches lastElement
        // being 6.
        EXPECT_EQ(c.e->name(), "DWLFrame" + std::to_string(n++));
    }
    EXPECT_EQ(frame->lastElement, 6);
    // A track added without an album gets an album-less tagger with an empty artist and the raw
    // title.
    EXPECT_TRUE(cases[4].e->tagger->AlbumLess);
    EXPECT_EQ(cases[4].e->tagger->Artist, "");
    EXPECT_EQ(cases[4].e->tagger->Title, "Only <title>");
}

TEST_F(FrameFixture, RunsThreeAtATimeTopFirst) {
    server.options().rateBytesPerSec = 20'000;
    server.Start();
    auto el = AddTracks(5);
    // Three slots are filled from the top, and the rest wait in the queue.
    EXPECT_EQ(States(), (std::vector{D, D, D, Q, Q}));
    el[1]->stop();
    // Stopping el[1] frees a slot, which the next queued element, el[3], takes at once.
    EXPECT_EQ(States(), (std::vector{D, S, D, D, Q}));
    // Put back into the queue while topmost: it starts again at once.
    el[0]->pause();
    EXPECT_EQ(States(), (std::vector{D, S, D, D, Q}));

    frame->sSpeedButton38Click(); // stop all: back into the queue, nothing starts
    EXPECT_EQ(States(), (std::vector{Q, S, Q, Q, Q}));
    frame->AddVKMusic(server.url(), "A", "late");
    // After stop-all, a new element and an order-timer tick start nothing.
    frame->PanelsOrderTimerTick();
    EXPECT_EQ(States(), (std::vector{Q, S, Q, Q, Q, Q}));
    // Start-all refills three slots from the top and skips the stopped element.
    frame->sSpeedButton4Click();
    EXPECT_EQ(States(), (std::vector{D, S, D, D, Q, Q}));
}

TEST_F(FrameFixture, DraggingReordersTheQueue) {
    frame->sSpeedButton38Click();
    server.options().rateBytesPerSec = 20'000;
    server.Start();
    auto el = AddTracks(4);
    // Moving el[3] to index 0 puts it first, so start-all runs it together with el[0] and el[1],
    // leaving el[2] queued.
    frame->MoveElement(el[3], 0);
    EXPECT_EQ(frame->elements().front().get(), el[3]);
    frame->sSpeedButton4Click();
    EXPECT_EQ(el[3]->state(), D);
    EXPECT_EQ(el[0]->state(), D);
    EXPECT_EQ(el[1]->state(), D);
    EXPECT_EQ(el[2]->state(), Q);
}

// The folder name is "Artist - Year - Album", without the year when it is 0 and without the artist
// when it is empty. A ".." name gains a leading "_", and every "/" becomes "_", so the album stays
// one folder inside the download folder.
TEST_F(FrameFixture, AlbumFoldersStayInsideTheDownloadFolder) {
    frame->sSpeedButton38Click();
    struct Case {
        const char *artist, *album;
        int year;
        const char* folder;
    } cases[] = {
        {"X", "Y", 2001, "X - 2001 - Y"},
        {"X", "Y", 0, "X - Y"},
        {"", "..", 0, "_.."},
        {"", "../../../etc", 0, ".._.._.._etc"},
        {"/abs", "a/b", 0, "_abs - a_b"},
    };
    for (const auto& c : cases) {
        TDownloadAlbum a;
        a.AlbumArtist = c.artist;
        a.Album = c.album;
        a.Year = c.year;
        a.CoverUrl = "http://h/img/cover.jpg";
        // Each album adds the cover and both tracks, so there are three rows. Track files are "N -
        // Title", with "?" replaced in the file name but kept in the tag.
        a.Tracks = {{false, "http://h/1.mp3", "", "", "First"}, {true, "", "", "Guest", "Second?"}};
        size_t before = frame->elements().size();
        frame->AddAlbum(a);
        ASSERT_EQ(frame->elements().size(), before + 3);
        std::string folder = dir + "/" + c.folder;
        EXPECT_EQ(frame->elements()[before]->filepath, folder + "/Cover.jpg");
        EXPECT_EQ(frame->elements()[before + 1]->filepath, folder + "/1 - First.mp3");
        EXPECT_EQ(frame->elements()[before + 2]->filepath, folder + "/2 - Second_.mp3");
        // Mp3Path is written back into the album relative to the download folder.
        EXPECT_EQ(a.Tracks[1].Mp3Path, std::string(c.folder) + "/2 - Second_.mp3");
        EXPECT_TRUE(g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) << folder;
        const auto& t = *frame->elements()[before + 2]->tagger;
        EXPECT_FALSE(t.AlbumLess);
        EXPECT_EQ(t.Artist, "Guest");
        EXPECT_EQ(t.AlbumArtist, c.artist);
        EXPECT_EQ(t.Album, c.album);
        EXPECT_EQ(t.Title, "Second?");
        EXPECT_EQ(t.TrackNum, 2);
        EXPECT_EQ(t.Year, c.year);
        // The cover row has no tagger.
        EXPECT_EQ(frame->elements()[before]->tagger, nullptr);
    }
}

TEST_F(FrameFixture, AlbumArrivesTaggedAndReadyElementsHide) {
    server.Start();
    // With ready rows hidden, completed tracks get display().hidden set.
    frame->sCBHideReadyClick(true);
    TDownloadAlbum a;
    a.AlbumArtist = "X";
    a.Album = "Y";
    a.Year = 2001;
    a.CoverUrl = server.url("/file?.png");
    for (int i = 0; i < 4; ++i)
        a.Tracks.push_back({false, server.url(), "", "", "Song"});
    // The fifth track has no address, so its row fails.
    a.Tracks.push_back({true, "", "", "", "Lost"});
    frame->AddAlbum(a);
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            // The order timer is disabled in SetUp, so the wait ticks it by hand to start queued
            // rows.
            frame->PanelsOrderTimerTick();
            for (auto& e : frame->elements())
                if (!e->finished()) return false;
            return true;
        },
        30s));
    auto& els = frame->elements();
    // The cover ("Cover" without an extension here) is not tagged.
    EXPECT_EQ(els[0]->filepath, dir + "/X - 2001 - Y/Cover");
    EXPECT_TRUE(test::ReadFile(els[0]->filepath) == body);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(els[i]->state(), desCompleted);
        EXPECT_TRUE(els[i]->display().hidden);
        std::string f = test::ReadFile(els[i]->filepath);
        EXPECT_EQ(f.substr(0, 3), "ID3");
        EXPECT_TRUE(f.find(body) != std::string::npos);
        EXPECT_EQ(f.substr(f.size() - 128, 3), "TAG");
        // The second-last byte of an ID3v1.1 tag holds the track number, which here must be 1 to
        // 4.
        EXPECT_EQ(static_cast<unsigned char>(f[f.size() - 2]), i);
    }
    EXPECT_EQ(els[5]->state(), desFailed); // no address
    // One notice for the whole album, once its last file is done; it opens the album's folder.
    ASSERT_TRUE(test::PumpUntil([&] { return !desktop.notified.empty(); }, 5s));
    // Waiting out the grouping window plus 300 ms shows that no second notice follows.
    test::PumpFor(TDownloadNotifier::kTogetherMs * 1ms + 300ms);
    EXPECT_EQ(desktop.notified, std::vector<std::string>{"Альбом загружен"});
    // "5 из 6" counts the cover and the four tracks out of six rows. The failed track is the
    // sixth.
    EXPECT_EQ(desktop.notifiedBodies,
              std::vector<std::string>{"X - 2001 - Y\nЗагружено 5 из 6 файлов"});
    EXPECT_EQ(desktop.notifiedFiles, std::vector<std::string>{dir + "/X - 2001 - Y"});
    frame->sCBHideReadyClick(false);
    EXPECT_FALSE(els[1]->display().hidden);
    // Everything finished: the taskbar progress went away again.
    ASSERT_FALSE(desktop.taskbar.empty());
    // The last taskbar update clears the progress to None with value 0.
    EXPECT_EQ(desktop.taskbar.back(), std::make_pair(TTaskbarState::None, 0));
}

// A track's tag is in front of its audio from the first byte on, so finishing
// writes the tail and never copies the file anew (200 MB would take seconds).
TEST_F(FrameFixture, ATrackIsTaggedAheadAndFinishedInPlace) {
    // Throttled so that the file can be inspected while bytes are still arriving.
    server.options().rateBytesPerSec = 400'000;
    server.Start();
    TDownload_Element* e = frame->AddVKMusic(server.url(), "A", "T");
    ASSERT_TRUE(test::PumpUntil([&] { return e->MPHttp().received() > 0; }, 20s));
    EXPECT_EQ(test::ReadFile(e->filepath).substr(0, 3), "ID3");
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(e->filepath.c_str(), &before), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return e->finished(); }, 20s));
    EXPECT_EQ(e->state(), desCompleted);
    ASSERT_EQ(::stat(e->filepath.c_str(), &after), 0);
    // Same inode: the finished file is the one written during the download, not a replacement.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written anew";
    std::string f = test::ReadFile(e->filepath);
    EXPECT_TRUE(f.find(body) != std::string::npos);
    EXPECT_EQ(f.substr(f.size() - 128, 3), "TAG");
}

// Downloads that finish together share one notice; one that finishes on its own gets its own,
// which opens the file.
TEST_F(FrameFixture, DownloadsFinishingTogetherShareOneNotice) {
    server.Start();
    auto all = AddTracks(2);
    // The failed download still counts in the shared notice, as "не удалось: 1".
    all.push_back(frame->AddFile(server.url("/missing"))); // 404: fails
    auto finished = [&] {
        for (auto* e : all)
            if (!e->finished()) return false;
        return true;
    };
    ASSERT_TRUE(test::PumpUntil(finished, 30s));
    ASSERT_TRUE(test::PumpUntil([&] { return !desktop.notified.empty(); }, 5s));
    EXPECT_EQ(desktop.notified, std::vector<std::string>{"Загрузки завершены"});
    EXPECT_EQ(desktop.notifiedBodies,
              std::vector<std::string>{"Загружено файлов: 2, не удалось: 1"});
    EXPECT_EQ(desktop.notifiedFiles, std::vector<std::string>{dir});

    // Waiting out the grouping window makes the next download finish on its own.
    test::PumpFor(TDownloadNotifier::kTogetherMs * 1ms);
    all = AddTracks(1);
    ASSERT_TRUE(test::PumpUntil([&] { return desktop.notified.size() == 2; }, 30s));
    EXPECT_EQ(desktop.notified[1], "Загрузка завершена");
    // "A - T0.mp3" already exists from the first batch, so the new file takes " (1)".
    EXPECT_EQ(desktop.notifiedBodies[1], "A - T0 (1).mp3");
    EXPECT_EQ(desktop.notifiedFiles[1], all[0]->filepath);
}

TEST_F(FrameFixture, CancelRemovesTheElement) {
    frame->sSpeedButton38Click();
    auto el = AddTracks(2);
    TDownload_Element* removed = nullptr;
    frame->onElementRemoved = [&](TDownload_Frame*, TDownload_Element* e) { removed = e; };
    // Cancelling a queued row reports it through onElementRemoved and drops it from the list, so
    // el[1] is now first.
    el[0]->sSpeedButton9Click();
    EXPECT_EQ(removed, el[0]);
    ASSERT_EQ(frame->elements().size(), 1u);
    EXPECT_EQ(frame->elements()[0].get(), el[1]);
}

// Closing the program mid-download pauses it to its state file; the next
// run shows every row again and finishes the file byte-exact.
TEST_F(FrameFixture, ListAndUnfinishedDownloadsSurviveARestart) {
    auto ready = [&](TDownload_Element* e) {
        return test::PumpUntil([&] { return e->finished(); }, 20s);
    };
    server.Start();
    TDownload_Element* done = frame->AddVKMusic(server.url(), "A", "Done");
    ASSERT_TRUE(ready(done));
    TDownload_Element* failed = frame->AddFile(server.url("/missing"));
    ASSERT_TRUE(ready(failed));
    server.options().rateBytesPerSec = 60'000;
    TDownload_Element* running = frame->AddVKMusic(server.url(), "A", "Running");
    // The query only makes the address differ. This row gets stopped before the restart.
    TDownload_Element* stopped = frame->AddFile(server.url() + "?stopped");
    ASSERT_TRUE(test::PumpUntil([&] {
        return running->MPHttp().received() > 60'000 && stopped->MPHttp().received() > 30'000;
    }));
    stopped->stop();
    const std::string doneFile = done->filepath, runningFile = running->filepath,
                      stoppedFile = stopped->filepath;
    int64_t had = running->MPHttp().received();
    // The request count before the restart marks where the checked ranges begin.
    int before = server.requests();
    frame.reset(); // the program closes

    // Destroying the frame paused the running download into its state file.
    EXPECT_TRUE(g_file_test((runningFile + ".state").c_str(), G_FILE_TEST_EXISTS));
    server.options().rateBytesPerSec = 0;
    frame = std::make_unique<TDownload_Frame>();
    frame->PanelsOrderTimer().setEnabled(false);
    ASSERT_EQ(frame->elements().size(), 4u);
    auto* d = frame->elements()[0].get();
    EXPECT_EQ(d->state(), desCompleted);
    EXPECT_EQ(d->filepath, doneFile);
    // 600,003 bytes / 1,048,576 ≈ 0.57 MiB is shown for the completed row after the restart.
    EXPECT_EQ(d->display().sizeText, "0,57 МБ /  0,57 МБ");
    EXPECT_EQ(frame->elements()[1]->state(), desFailed);
    // A row stopped before the restart stays stopped rather than starting by itself.
    EXPECT_EQ(frame->elements()[3]->state(), desStopped);
    auto* r = frame->elements()[2].get();
    EXPECT_EQ(r->state(), desDownloading); // a free slot starts it at once
    ASSERT_TRUE(ready(r));
    ASSERT_EQ(r->state(), desCompleted);
    // Resuming continued past the bytes received before the close.
    EXPECT_GT(r->MPHttp().received(), had);

    // Exactly [ID3v2][the served bytes][ID3v1], the early bytes kept.
    std::string f = test::ReadFile(runningFile);
    TDownloadTagger same;
    same.Artist = "A";
    same.Title = "Running";
    std::string head = same.LeadingTag();
    ASSERT_EQ(f.size(), head.size() + body.size() + 128);
    EXPECT_TRUE(f.compare(0, head.size(), head) == 0);
    EXPECT_TRUE(f.compare(head.size(), body.size(), body) == 0);
    auto ranges = server.ranges();
    for (size_t i = before; i < ranges.size(); ++i)
        EXPECT_TRUE(ranges[i] != "bytes=0-200001" && ranges[i] != "") << ranges[i];

    // The stopped one resumes when asked; a finished file deleted meanwhile is said to be gone.
    auto* s = frame->elements()[3].get();
    // pause on a stopped row puts it back into the queue, and a free slot starts it.
    s->pause();
    ASSERT_TRUE(ready(s));
    EXPECT_EQ(test::ReadFile(stoppedFile), body);
    ASSERT_EQ(g_remove(doneFile.c_str()), 0);
    frame.reset();
    frame = std::make_unique<TDownload_Frame>();
    // The row of the deleted file is kept, so the list still has four entries.
    ASSERT_EQ(frame->elements().size(), 4u);
    EXPECT_EQ(frame->elements()[0]->display().sizeText, "Файл удалён");
    EXPECT_EQ(frame->elements()[2]->state(), desCompleted);
}

// These cases fit the following reading of the samples' fields. The third fields are summed and
// divided by 8: 80+40=120 gives 15,00, and 7.6+0.4=8 gives 1,00. The fourth fields are averaged
// with finished samples counting as 100 and the result truncated: (100+30)/2=65, and (50+20+100)/3
// ≈ 56.7 gives 56. With nothing left to do, the result is None and 0.
TEST(DownloadTotals, SumsSpeedAndProgress) {
    struct Case {
        std::vector<TDownloadPanelSample> samples;
        const char* speed;
        TTaskbarState state;
        int value;
    } cases[] = {
        {{}, "   0,00 КБайт/сек", TTaskbarState::None, 0},
        {{{D, false, 80, 10}, {D, false, 40, 30}}, "  15,00 КБайт/сек", TTaskbarState::Normal, 20},
        {{{desCompleted, true, 0, 0}, {S, false, 0, 30}},
         "   0,00 КБайт/сек",
         TTaskbarState::Error,
         65},
        {{{Q, false, 0, 50}, {S, false, 0, 20}, {desFailed, true, 0, 0}},
         "   0,00 КБайт/сек",
         TTaskbarState::Paused,
         56},
        {{{D, false, 7.6, 0}, {D, false, 0.4, 0}}, "   1,00 КБайт/сек", TTaskbarState::Normal, 0},
        {{{desCompleted, true, 0, 0}}, "   0,00 КБайт/сек", TTaskbarState::None, 0},
    };
    // The speed text is right-aligned with leading spaces, as the expected strings show.
    for (const auto& c : cases) {
        TDownloadTotals t = SumDownloadPanels(c.samples);
        EXPECT_EQ(t.speedText, c.speed);
        EXPECT_EQ(t.taskbarState, c.state);
        EXPECT_EQ(t.taskbarValue, c.value);
    }
}

} // namespace
} // namespace zrv
