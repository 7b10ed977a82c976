// Track addresses that answer with an HLS playlist, downloaded through a
// download element from a local server: the file, the refusals, pause and resume.
#include "downloads/download_element.h"
#include "downloads/hls_download.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "downloads/fake_desktop.h"
#include "downloads/hls_fixture.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// The shared fixture is built once for the suite; each test gets a fresh home folder, a recording
// desktop, a server over the fixture folder and a download element. Members are destroyed in
// reverse order, so the element goes before the server and the desktop. ready counts
// onDownloadReady calls, which WaitFinished uses as the end of a download, failed or completed.
struct HlsDownload : ::testing::Test {
    static inline const test::HlsFixture* fx = nullptr;
    static void SetUpTestSuite() { fx = &test::SharedHlsFixture(); }

    test::TempHome home;
    test::RecordingDesktop desktop;
    test::HlsServer server{*fx};
    TDownload_Element el{"DWLFrame0"};
    int ready = 0;

    void SetUp() override {
        el.onDownloadReady = [this](TDownload_Element*) { ++ready; };
        // A short retry pause keeps retried requests from slowing the tests.
        el.MPHttp().retryDelayMs = 20;
    }
    // The tagger's Artist and Title are what the tests later look for in the written ID3 tag.
    void StartTrack(const std::string& rel) {
        el.setDownload(server.url(rel), home.path(), "Artist - Title.mp3");
        el.downloadType = dtVKMusic;
        el.tagger = std::make_unique<TDownloadTagger>();
        el.tagger->Artist = "Artist";
        el.tagger->Title = "Title";
        el.start();
    }
    // Waits up to 30 seconds for the ready callback to fire.
    bool WaitFinished() {
        return test::PumpUntil([&] { return ready > 0; }, 30s);
    }
    // Nothing but the finished file (if any) may be left in the folder.
    std::vector<std::string> FolderFiles() {
        std::vector<std::string> names;
        GDir* d = g_dir_open(home.path().c_str(), 0, nullptr);
        // Hidden names are left out, so only visible downloads and work files count.
        while (const char* n = d ? g_dir_read_name(d) : nullptr)
            if (n[0] != '.') names.push_back(n);
        if (d) g_dir_close(d);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(HlsDownload, PlaylistBecomesTheSourceMp3WithOurTags) {
    // Every source must give the same audio: a plain playlist, AES with an IV in the playlist, AES
    // with the IV taken from the sequence number, a master playlist whose audio is a separate
    // rendition, and the MP3 served directly. ready is reset and the file removed each round, so
    // the next round waits afresh and finds the name free.
    for (const char* rel :
         {"plain/index.m3u8", "aes/index.m3u8", "seq/index.m3u8", "master.m3u8", "tone.mp3"}) {
        SCOPED_TRACE(rel);
        ready = 0;
        StartTrack(rel);
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(el.state(), desCompleted);
        EXPECT_EQ(el.filepath, home.path() + "/Artist - Title.mp3");
        std::string f = test::ReadFile(el.filepath);
        EXPECT_EQ(f.substr(0, 3), "ID3");
        EXPECT_TRUE(f.find("Title") != std::string::npos);
        // Tags are stripped before comparing, so only the audio must match the source byte for
        // byte.
        EXPECT_TRUE(test::WithoutId3(f) == fx->mp3)
            << test::WithoutId3(f).size() << " bytes of audio, source " << fx->mp3.size();
        EXPECT_EQ(el.display().progress, 100);
        EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Artist - Title.mp3"});
        g_remove(el.filepath.c_str());
    }
}

// A file already carrying the ".part" name is neither overwritten nor removed, and the download
// still completes under its final name.
TEST_F(HlsDownload, AUsersFileNamedLikeTheWorkFileStaysAsItWas) {
    const std::string users = home.path() + "/Artist - Title.mp3.part";
    test::WriteFile(users, "the user's own");
    StartTrack("plain/index.m3u8");
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desCompleted);
    EXPECT_TRUE(test::WithoutId3(test::ReadFile(el.filepath)) == fx->mp3);
    EXPECT_EQ(test::ReadFile(users), "the user's own");
    EXPECT_EQ(FolderFiles(),
              (std::vector<std::string>{"Artist - Title.mp3", "Artist - Title.mp3.part"}));
}

TEST_F(HlsDownload, RefusalsFailWithTheReasonAndLeaveNoFile) {
    // The live playlist lacks its end marker, the key address answers 404, and s4.ts, the fifth
    // segment, is renamed to a missing file, so the reason names segment 5.
    struct Case {
        const char* rel;
        const char* reason;
    } cases[] = {
        {"plain/live.m3u8", "Прямая трансляция"},
        {"aes/sample.m3u8", "SAMPLE-AES"},
        {"aes/nokey.m3u8", "Ключ шифрования недоступен: HTTP 404"},
        {"plain/broken.m3u8", "Сегмент 5 недоступен: HTTP 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        ready = 0;
        StartTrack(c.rel);
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(el.state(), desFailed);
        EXPECT_NE(el.display().timeText.find(c.reason), std::string::npos) << el.display().timeText;
        // A refusal must leave neither a partial file nor a work file.
        EXPECT_EQ(FolderFiles(), std::vector<std::string>{});
    }
}

// AAC segments keep their own container: the extension becomes .aac and no tag is added, which the
// caption reports.
TEST_F(HlsDownload, AacKeepsItsOwnContainerUntagged) {
    StartTrack("aac/index.m3u8");
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desCompleted);
    EXPECT_EQ(el.filepath, home.path() + "/Artist - Title.aac");
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Artist - Title.aac"});
    std::string f = test::ReadFile(el.filepath);
    ASSERT_GE(f.size(), 2u);
    EXPECT_EQ(static_cast<uint8_t>(f[0]), 0xFF); // ADTS from the first byte: no tag
    EXPECT_NE(el.display().fileNameCaption.find("AAC, без тегов"), std::string::npos);
}

// A wrong IV spoils only the first block of a segment (a table the stream
// repeats), so a whole download would not show it: the IVs are checked here.
TEST_F(HlsDownload, SegmentsDecryptWithTheIvTheyWereMadeWith) {
    // The sequence counts from 5, so segments[1] has sequence 6 and its IV is 6 as a 128-bit
    // big-endian number.
    THlsPlaylist seq;
    std::string err;
    ASSERT_TRUE(
        ParseHlsPlaylist(fx->Read("seq/index.m3u8"), server.url("seq/index.m3u8"), seq, err));
    ASSERT_GE(seq.segments.size(), 2u);
    std::array<uint8_t, 16> six{};
    six[15] = 6;
    EXPECT_EQ(SegmentIv(seq.segments[1]), six);
    std::string plain;
    ASSERT_TRUE(
        DecryptHlsSegment(fx->key, SegmentIv(seq.segments[1]), fx->Read("seq/s1.ts"), plain));
    EXPECT_TRUE(plain == fx->Read("plain/s1.ts"));

    THlsPlaylist aes;
    ASSERT_TRUE(
        ParseHlsPlaylist(fx->Read("aes/index.m3u8"), server.url("aes/index.m3u8"), aes, err));
    // This is the IV written into the key-info file; checking a later segment shows the playlist's
    // IV is used instead of the sequence number.
    const std::array<uint8_t, 16> given = {0x8f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                                           0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
    EXPECT_EQ(SegmentIv(aes.segments[3]), given);
    // ffmpeg's segment, undone with its own IV, is a transport stream from its first byte.
    ASSERT_TRUE(DecryptHlsSegment(fx->key, given, fx->Read("aes/s3.ts"), plain));
    // A transport stream is made of 188-byte packets, each starting with the 0x47 sync byte.
    EXPECT_EQ(plain.size() % 188, 0u);
    EXPECT_EQ(plain[0], 0x47);
    // A wrong key fails its padding check instead of giving noise.
    EXPECT_FALSE(DecryptHlsSegment("fedcba9876543210", given, fx->Read("aes/s3.ts"), plain));
    // A key that is not 16 bytes long is refused as well.
    EXPECT_FALSE(DecryptHlsSegment("short", given, fx->Read("aes/s3.ts"), plain));
}

// Segments answered slowly, so the download can be watched at work.
struct SlowHlsDownload : HlsDownload {
    // Segment requests are counted as they overlap; mostInFlight keeps the highest count seen.
    std::atomic<int> inFlight{0}, mostInFlight{0}, segmentRequests{0};
    // s2.ts answers 503 this many times before it answers; when each came.
    std::atomic<int> s2Errors{0};
    std::mutex s2Lock;
    std::vector<std::chrono::steady_clock::time_point> s2Asked;
    test::LocalServer slow;

    void SetUp() override {
        HlsDownload::SetUp();
        slow.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::string rel = req.matches[1];
            bool segment = rel.size() > 3 && rel.compare(rel.size() - 3, 3, ".ts") == 0;
            if (segment) {
                ++segmentRequests;
                int now = ++inFlight;
                // compare_exchange_weak reloads m when it fails, so the loop ends once the peak
                // has been stored or another thread has stored a higher one.
                for (int m = mostInFlight; now > m && !mostInFlight.compare_exchange_weak(m, now);)
                    ;
                std::this_thread::sleep_for(150ms);
                --inFlight;
            }
            // Every request for s2.ts is timed, including the ones answered 503.
            if (rel == "plain/s2.ts") {
                std::lock_guard<std::mutex> l(s2Lock);
                s2Asked.push_back(std::chrono::steady_clock::now());
                if (s2Errors > 0) {
                    --s2Errors;
                    res.status = 503;
                    return;
                }
            }
            // A missing file reads as empty, so it answers 404.
            std::string body = fx->Read(rel);
            if (body.empty()) {
                res.status = 404;
                return;
            }
            res.set_content(body, "application/octet-stream");
        });
        // One request per connection, as in HlsServer, so the server's stop is not held up.
        slow.server().set_keep_alive_max_count(1);
        slow.Start();
    }
};

// Stops after four segment requests, then waits for any request already on its way before checking
// that the count holds still. A pause followed by a start has to finish the file. With no tagger
// set, the file must equal the source exactly, and no more than three segments may have been
// fetched at once.
TEST_F(SlowHlsDownload, ThreeAtATimeAndResumesAfterAStop) {
    el.setDownload(slow.url("/aes/index.m3u8"), home.path(), "Artist - Title.mp3");
    el.downloadType = dtVKMusic;
    el.start();
    ASSERT_TRUE(test::PumpUntil([&] { return segmentRequests >= 4; }, 20s));
    el.stop();
    EXPECT_EQ(el.state(), desStopped);
    // While stopped, nothing is asked for and the final name holds no audio.
    // (Requests on their way when it stopped may still arrive at first.)
    test::PumpFor(300ms);
    int asked = segmentRequests;
    test::PumpFor(500ms);
    EXPECT_EQ(segmentRequests, asked);
    EXPECT_EQ(test::ReadFile(el.filepath), "");
    el.pause();
    el.start();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desCompleted);
    EXPECT_TRUE(test::ReadFile(el.filepath) == fx->mp3);
    EXPECT_EQ(mostInFlight, 3);
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"Artist - Title.mp3"});
}

TEST_F(SlowHlsDownload, CancelLeavesNothingBehind) {
    el.setDownload(slow.url("/plain/index.m3u8"), home.path(), "Artist - Title.mp3");
    el.downloadType = dtVKMusic;
    bool removed = false;
    el.onRemove = [&](TDownload_Element*) { removed = true; };
    el.start();
    ASSERT_TRUE(test::PumpUntil([&] { return segmentRequests >= 2; }, 20s));
    // This handler is expected to cancel the download: it fires onRemove and leaves the folder
    // empty.
    el.sSpeedButton9Click();
    EXPECT_TRUE(removed);
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{});
}

// With a 300 ms pause, two 503s on s2.ts mean three requests spaced at least 250 ms apart, which
// leaves room for timer slack. In the second round, three 503s use up every attempt, so the
// download fails with a reason naming segment 3 (s2.ts) and leaves no file.
TEST_F(SlowHlsDownload, ServerErrorsAreAskedAgainAfterAPauseThenGiveUp) {
    el.MPHttp().retryDelayMs = 300;
    s2Errors = 2; // within the three attempts
    el.setDownload(slow.url("/plain/index.m3u8"), home.path(), "Artist - Title.mp3");
    el.downloadType = dtVKMusic;
    el.start();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desCompleted);
    EXPECT_TRUE(test::ReadFile(el.filepath) == fx->mp3);
    {
        std::lock_guard<std::mutex> l(s2Lock);
        ASSERT_EQ(s2Asked.size(), 3u);
        for (size_t i = 1; i < s2Asked.size(); ++i)
            EXPECT_GE(s2Asked[i] - s2Asked[i - 1], 250ms) << "asked again at once";
    }

    // ready is reset so WaitFinished waits for the second download and not the first.
    ready = 0;
    s2Errors = 3;
    {
        std::lock_guard<std::mutex> l(s2Lock);
        s2Asked.clear();
    }
    el.setDownload(slow.url("/plain/index.m3u8"), home.path(), "Other.mp3");
    el.downloadType = dtVKMusic;
    el.start();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(el.state(), desFailed);
    EXPECT_NE(el.display().timeText.find("Сегмент 3 недоступен: HTTP 503"), std::string::npos)
        << el.display().timeText;
    EXPECT_FALSE(g_file_test(el.filepath.c_str(), G_FILE_TEST_EXISTS));
}

} // namespace
} // namespace zrv
