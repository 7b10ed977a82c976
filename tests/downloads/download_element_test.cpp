// One download element against a local server: completion, failure, stop and resume, cancel.
#include "downloads/download_element.h"
#include "downloads/download_names.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>

#include "downloads/fake_desktop.h"
#include "downloads/file_server.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// The generator is seeded with 9, so every run gets the same bytes. Varied bytes make a misplaced
// or repeated range show up as a content mismatch, which a constant fill would hide.
std::string Bytes(size_t n) {
    std::mt19937 rng(9);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

bool Exists(const std::string& p) {
    return g_file_test(p.c_str(), G_FILE_TEST_EXISTS);
}

// Each test gets its own temporary home, a recording desktop and a server for 1,500,000 bytes. The
// three counters record how often each element callback fired.
struct ElementFixture : ::testing::Test {
    test::TempHome home;
    test::RecordingDesktop desktop;
    std::string body = Bytes(1'500'000);
    test::FileServer server{body};
    TDownload_Element el{"DWLFrame0"};
    int ready = 0, stops = 0, pauses = 0;

    void SetUp() override {
        el.onDownloadReady = [this](TDownload_Element*) { ++ready; };
        el.onDownloadStop = [this](TDownload_Element*) { ++stops; };
        el.onDownloadPause = [this](TDownload_Element*) { ++pauses; };
        // Shortens the HTTP client's retry wait so that failing requests end well inside the 20 s
        // waits.
        el.MPHttp().retryDelayMs = 20;
    }
    // Waits for onDownloadReady. The failure tests also use it before checking desFailed, so it
    // fires on failure as well as on success.
    bool WaitFinished() {
        return test::PumpUntil([&] { return ready > 0; }, 20s);
    }
};

TEST_F(ElementFixture, NameIsDecodedAndShownWithDoubledAmpersand) {
    // "&amp;" is decoded to a single "&" in the file path, while the caption shows it doubled.
    el.setDownload("http://x/", home.path(), "a&amp;b.mp3");
    EXPECT_EQ(el.filepath, home.path() + "/a&b.mp3");
    EXPECT_EQ(el.display().fileNameCaption, "a&&b.mp3");
    EXPECT_EQ(el.state(), desQueued);
    EXPECT_EQ(el.display().actionHint, "В очереди");
    EXPECT_EQ(el.LblDirectory, home.path());
    // Entities that spell a path cannot leave the folder.
    el.setDownload("http://x/", home.path(), "..&#47;..&#47;etc&#47;passwd");
    // "&#47;" decodes to "/", and each slash becomes "_". The name stays a single path part, so
    // the file lands directly in the chosen folder.
    EXPECT_EQ(el.filepath, home.path() + "/.._.._etc_passwd");
}

TEST_F(ElementFixture, CompletesTagsAndReports) {
    server.Start();
    el.setDownload(server.url(), home.path(), "song.mp3");
    el.tagger = std::make_unique<TDownloadTagger>();
    el.tagger->Artist = "A";
    el.tagger->Title = "T";
    el.start();
    // start switches the state at once, before any network data has arrived.
    EXPECT_EQ(el.state(), desDownloading);
    EXPECT_EQ(el.display().actionHint, "Идет загрузка");
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desCompleted);
    EXPECT_EQ(ready, 1);
    // The tagger is released once the tags have been written.
    EXPECT_FALSE(el.tagger);
    std::string f = test::ReadFile(el.filepath);
    // Exactly [ID3v2][the served bytes][ID3v1].
    TDownloadTagger same;
    same.Artist = "A";
    same.Title = "T";
    std::string head = same.LeadingTag();
    // The extra 128 bytes are the ID3v1 block at the end, which starts with "TAG".
    ASSERT_EQ(f.size(), head.size() + body.size() + 128);
    EXPECT_TRUE(f.compare(0, head.size(), head) == 0);
    EXPECT_TRUE(f.compare(head.size(), body.size(), body) == 0);
    EXPECT_EQ(f.substr(f.size() - 128, 3), "TAG");
    // The ".state" progress file is removed once the download completes.
    EXPECT_FALSE(Exists(el.filepath + ".state"));
    const auto& d = el.display();
    EXPECT_TRUE(el.finished());
    // 1,500,000 / 1,048,576 ≈ 1.43, written with a decimal comma for both received and total.
    EXPECT_EQ(d.sizeText, "1,43 МБ /  1,43 МБ");
    // rfind at position 0 tests for a prefix, so the elapsed time must be under ten seconds.
    EXPECT_EQ(d.timeText.rfind("Прошло: 00:00:0", 0), 0u) << d.timeText;
    // A finished row stays finished: a menu click queued while the download
    // ended must not start it over the user's file.
    el.stop();
    el.pause();
    el.start();
    EXPECT_EQ(el.state(), desCompleted);
    EXPECT_TRUE(test::ReadFile(el.filepath) == f);
    EXPECT_EQ(ready, 1);
    // Opening the file and showing it in its folder each reach the desktop once, with the
    // element's path.
    el.Image1Click();
    el.sSpeedButton10Click();
    EXPECT_EQ(desktop.opened, std::vector<std::string>{el.filepath});
    EXPECT_EQ(desktop.shown, std::vector<std::string>{el.filepath});
}

TEST_F(ElementFixture, NotFoundFailsAndRemovesTheEmptyFile) {
    server.Start();
    // The server answers 404 for this path. The download ends as failed, and the file it created
    // is deleted.
    el.setDownload(server.url("/missing"), home.path(), "x.mp3");
    el.start();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desFailed);
    EXPECT_TRUE(el.finished());
    EXPECT_FALSE(Exists(el.filepath));
}

TEST_F(ElementFixture, StartThatCannotOpenTheFileFails) {
    // The target folder does not exist, so start fails at once, without pumping the loop. The
    // desktop gets only a generic message.
    el.setDownload(server.url(), home.file("no/such/folder"), "x.mp3");
    el.start();
    EXPECT_EQ(el.state(), desFailed);
    EXPECT_EQ(desktop.messages, std::vector<std::string>{"Unable to start download. "});
    // The system's reason goes to the log; the row keeps its sizes.
    EXPECT_EQ(el.display().sizeText, "0,00 МБ /  0,00 МБ");
}

TEST_F(ElementFixture, StopThenClickQueuesAndResumesWithoutTruncating) {
    // Throttling to 300,000 B/s makes sure the stop lands while data is still arriving.
    server.options().rateBytesPerSec = 300'000;
    server.Start();
    el.setDownload(server.url(), home.path(), "big.bin");
    el.start();
    ASSERT_TRUE(test::PumpUntil([&] { return el.MPHttp().received() > 200'000; }));
    el.sSB_ActionClick(); // Downloading -> Stopped
    EXPECT_EQ(el.state(), desStopped);
    EXPECT_EQ(stops, 1);
    // A stopped element shows zero speed and an unknown remaining time instead of its last values.
    EXPECT_EQ(el.display().speedText, "0,00 КБайт/сек");
    EXPECT_EQ(el.display().timeText, "Осталось: --:--:--");
    // The progress file is kept so that the next start can resume.
    ASSERT_TRUE(Exists(el.filepath + ".state"));
    int64_t had = el.MPHttp().received();
    el.sSB_ActionClick(); // Stopped -> Queued, not Downloading
    EXPECT_EQ(el.state(), desQueued);
    EXPECT_EQ(pauses, 1);
    el.sSB_ActionClick(); // Queued -> start: resumes
    EXPECT_EQ(el.state(), desDownloading);
    // The received count carries over from before the stop instead of starting again from zero.
    EXPECT_GE(el.MPHttp().received(), had);
    // Lifting the throttle lets the rest arrive at full speed.
    server.options().rateBytesPerSec = 0;
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desCompleted);
    EXPECT_TRUE(test::ReadFile(el.filepath) == body);
    // The resumed parts asked from where they stopped, not from their starts.
    auto r = server.ranges();
    // From the fifth request on, none may repeat one of the listed ranges. Those are the parts'
    // full ranges, so a resumed part must ask from where it stopped.
    EXPECT_EQ(r.size(), 7u);
    for (size_t i = 4; i < r.size(); ++i)
        EXPECT_TRUE(r[i] != "bytes=0-500000" && r[i] != "bytes=500001-1000001" &&
                    r[i] != "bytes=1000002-1500000")
            << r[i];
}

// Cancelling a completed download removes the row and keeps the file. Cancelling a stopped one,
// further down, deletes both the partial file and its state file.
TEST_F(ElementFixture, CancelKeepsOnlyCompletedFiles) {
    server.Start();
    int removed = 0;
    el.onRemove = [&](TDownload_Element*) { ++removed; };
    el.setDownload(server.url(), home.path(), "done.bin");
    el.start();
    ASSERT_TRUE(WaitFinished());
    el.sSpeedButton9Click();
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(Exists(el.filepath));

    // Throttled so that the second element can be stopped with only part of the body received.
    server.options().rateBytesPerSec = 200'000;
    TDownload_Element other("DWLFrame1");
    other.onRemove = [&](TDownload_Element*) { ++removed; };
    other.setDownload(server.url(), home.path(), "stopped.bin");
    other.start();
    ASSERT_TRUE(test::PumpUntil([&] { return other.MPHttp().received() > 50'000; }));
    other.stop();
    ASSERT_TRUE(Exists(other.filepath + ".state"));
    other.sSpeedButton9Click();
    EXPECT_EQ(removed, 2);
    EXPECT_FALSE(Exists(other.filepath));
    EXPECT_FALSE(Exists(other.filepath + ".state"));
}

TEST_F(ElementFixture, NeverHarmsAFileItDidNotCreate) {
    server.Start();
    std::string d = home.path();
    std::string outside = home.file("outside.txt");
    g_mkdir_with_parents((d + "/dl").c_str(), 0755);
    d += "/dl";
    // The user's file with a progress file beside it, as a page could leave one.
    test::WriteFile(d + "/x.mp3", "user's");
    // This state file claims a finished 6-byte download, yet the element must still treat the
    // user's x.mp3 as foreign.
    test::WriteFile(d + "/x.mp3.state", "[GLOBAL]\nContentLength=6\n[PART_0]\nEndOffset=6\n");
    test::WriteFile(outside, "outside");
    // y.mp3 is a symlink pointing outside the download folder.
    ASSERT_EQ(symlink(outside.c_str(), (d + "/y.mp3").c_str()), 0);

    el.setDownload(server.url("/missing"), d, "x.mp3");
    // Because x.mp3 is taken, " (1)" goes in before the extension.
    EXPECT_EQ(el.filepath, d + "/x (1).mp3");
    el.start();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desFailed);
    EXPECT_FALSE(Exists(el.filepath)); // its own partial file goes
    EXPECT_EQ(test::ReadFile(d + "/x.mp3"), "user's");
    // The foreign progress file is left in place as well.
    EXPECT_TRUE(Exists(d + "/x.mp3.state"));

    TDownload_Element a("a"), b("b");
    a.setDownload(server.url(), d, "y.mp3");
    b.setDownload(server.url(), d, "y.mp3");
    EXPECT_NE(a.filepath, b.filepath); // two queued downloads never share a file
    // The symlink's name counts as taken, so neither download writes through it.
    EXPECT_NE(a.filepath, d + "/y.mp3");
    for (auto* e : {&a, &b}) {
        bool done = false;
        e->onDownloadReady = [&](TDownload_Element*) { done = true; };
        e->start();
        ASSERT_TRUE(test::PumpUntil([&] { return done; }, 20s));
        EXPECT_EQ(test::ReadFile(e->filepath), body);
    }
    // The symlink's target is unchanged after both downloads.
    EXPECT_EQ(test::ReadFile(outside), "outside");
}

TEST_F(ElementFixture, RefusedFileFailsWithItsReasonInTheRow) {
    // Range requests get 403. The row's size text is replaced by the status, and the element's own
    // empty file is removed.
    server.options().rangeStatus = 403;
    server.Start();
    el.setDownload(server.url(), home.path(), "refused.mp3");
    el.start();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desFailed);
    EXPECT_EQ(el.display().sizeText, "Ошибка: сервер ответил 403");
    EXPECT_FALSE(Exists(el.filepath));
}

TEST_F(ElementFixture, RemainingTimeAtSpeedZeroIsTheRemainingKibibytes) {
    server.options().rateBytesPerSec = 50'000;
    server.Start();
    el.setDownload(server.url(), home.path(), "slow.bin");
    el.start();
    // Waits until the length is known so that the remaining bytes can be computed.
    ASSERT_TRUE(test::PumpUntil([&] { return el.MPHttp().contentLength() > 0; }));
    // No speed sample yet: r = 0.
    ASSERT_EQ(el.MPHttp().currentSpeed(), 0);
    el.Timer2Tick();
    // The seconds equal the remaining KiB, as if the speed were 1 KiB/s. For example, 1,400,000
    // bytes left gives 1,367, with integer division.
    int64_t left = (el.MPHttp().contentLength() - el.MPHttp().received()) / 1024;
    EXPECT_EQ(el.TimeLeftLbl, std::to_string(left));
    EXPECT_EQ(el.display().timeText, "Осталось: " + SecondsToTimeText(static_cast<int>(left)));
    // Pausing a running element puts it back into the queue rather than stopping it.
    el.pause();
    EXPECT_EQ(el.state(), desQueued);
}

} // namespace
} // namespace zrv
