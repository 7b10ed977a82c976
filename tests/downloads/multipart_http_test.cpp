// The segmented downloader against a local server: parts, fall-backs, faults, pause and resume.
#include "downloads/multipart_http.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <random>

#include "downloads/file_server.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// The body is deterministic: the same seed gives the same bytes, so the server and the check
// agree. Each char keeps the low 8 bits of a 32-bit draw.
std::string RandomBytes(size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng());
    return s;
}

// GLib returns a newly allocated hex digest, which must be freed with g_free. Comparing digests
// keeps a failure message short instead of dumping megabytes of data.
std::string Sha256(const std::string& bytes) {
    gchar* h = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string s = h;
    g_free(h);
    return s;
}

// One downloader writing into <home>/out.bin, with the events recorded.
struct Fixture {
    test::TempHome home;
    std::string path = home.file("out.bin");
    // The tests pass true here and false when they reopen an existing output file before Resume.
    std::unique_ptr<TDownloadFile> file = std::make_unique<TDownloadFile>(path, true);
    TMultiPartHttp http;
    // done counts onRequestDone calls. lastError starts at -1, so "no result yet" differs from
    // every result code.
    int done = 0, stats = 0, lastError = -1;
    std::string reason;

    explicit Fixture(const std::string& url) {
        http.URL = url;
        http.stream = file.get();
        // ReadDownloadStateFile reads this state file back after Pause.
        http.StateFileName = path + ".state";
        // A short retry delay keeps the drop and hang tests fast.
        http.retryDelayMs = 20;
        http.onShowStats = [this](TMultiPartHttp*) { ++stats; };
        http.onRequestDone = [this](TMultiPartHttp*, int e, const std::string& why) {
            ++done;
            lastError = e;
            reason = why;
        };
    }
    // Waits for one more completion than had been seen on entry, so it still works after earlier
    // completions. Returns false on timeout.
    bool RunToEnd(std::chrono::milliseconds limit = 20s) {
        int before = done;
        return test::PumpUntil([&] { return done > before; }, limit);
    }
    std::string Contents() {
        // After this call http.stream refers to a destroyed object, so call it only once the
        // download has ended.
        file.reset();
        return test::ReadFile(path);
    }
};

struct ServerCase {
    const char* name;
    size_t size;
    bool ranges, chunked;
    // The server breaks off an answer after this many bytes, dropCount times in all.
    long dropAfter;
    int dropCount;
    const char* path; // "/r" redirects to /file
    // Three parts when ranges work, one when the server refuses them, and zero for chunked
    // answers, whose length is not known up front.
    int expectParts;
};

void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerModes : public ::testing::TestWithParam<ServerCase> {};

// Whatever the server mode, the file must arrive intact, and contentLength, received and the part
// count must match.
TEST_P(ServerModes, FileArrivesByteExact) {
    const ServerCase& c = GetParam();
    std::string body = RandomBytes(c.size);
    test::FileServer server(body);
    server.options().ranges = c.ranges;
    server.options().chunked = c.chunked;
    server.options().dropAfterBytes = c.dropAfter;
    server.options().dropCount = c.dropCount;
    server.options().redirectPath = "/r";
    server.Start();
    Fixture f(server.url(c.path));
    f.http.Start();
    ASSERT_TRUE(f.RunToEnd());
    EXPECT_EQ(f.lastError, mpeCompleted);
    EXPECT_EQ(f.http.contentLength(), static_cast<int64_t>(body.size()));
    EXPECT_EQ(f.http.received(), static_cast<int64_t>(body.size()));
    // Even the one-, two- and five-byte bodies report three parts in the ranged cases.
    EXPECT_EQ(f.http.activeParts(), c.expectParts);
    EXPECT_EQ(Sha256(f.Contents()), Sha256(body));
    // A server without ranges must not be asked over and over.
    EXPECT_LT(server.requests(), 12);
}

// Sizes such as 3'000'007 and 1'000'003 do not divide by three, so the part boundaries are uneven.
// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(
    Downloader, ServerModes,
    ::testing::Values(ServerCase{"ranges", 3'000'007, true, false, 0, 0, "/file", 3},
                      ServerCase{"no_ranges", 3'000'007, false, false, 0, 0, "/file", 1},
                      ServerCase{"chunked", 1'000'003, true, true, 0, 0, "/file", 0},
                      ServerCase{"chunked_drops", 1'000'003, true, true, 300'000, 2, "/file", 0},
                      ServerCase{"redirect", 500'001, true, false, 0, 0, "/r", 3},
                      ServerCase{"drops", 2'000'000, true, false, 150'000, 4, "/file", 3},
                      ServerCase{"drops_no_ranges", 900'000, false, false, 100'000, 2, "/file", 1},
                      ServerCase{"one_byte", 1, true, false, 0, 0, "/file", 3},
                      ServerCase{"two_bytes", 2, true, false, 0, 0, "/file", 3},
                      ServerCase{"five_bytes", 5, true, false, 0, 0, "/file", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Downloader, AsksThreeDisjointRangesAfterOnePlainRequest) {
    // One plain request learns the length, then three range requests fetch the parts.
    std::string body = RandomBytes(1'000'000);
    test::FileServer server(body);
    server.Start();
    Fixture f(server.url());
    f.http.Start();
    ASSERT_TRUE(f.RunToEnd());
    auto r = server.ranges();
    // One plain request plus three ranges makes four.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], "");
    // s = 333333: parts 0-333333, 333334-666667, 666668-1000000 (the total);
    // the last request stops at the last byte, since servers may refuse a
    // range that runs past the end.
    std::vector<std::string> parts(r.begin() + 1, r.end());
    // The parts are requested side by side, so they arrive in any order and are sorted before
    // comparing.
    std::sort(parts.begin(), parts.end());
    EXPECT_EQ(parts, (std::vector<std::string>{"bytes=0-333333", "bytes=333334-666667",
                                               "bytes=666668-999999"}));
}

// Each case fails before any success: a 404, a closed port and a host that cannot be parsed.
// Nothing is counted, the downloader stops, and the reason is the user-facing text.
TEST(Downloader, FirstAnswerWithoutSuccessReportsNothingReceived) {
    test::FileServer server("x");
    server.Start();
    // The reason is what the row shows: the user's words, never libcurl's
    // English (that goes to the log).
    const struct {
        std::string url, reason;
    } cases[] = {
        {server.url("/missing"), "сервер ответил 404"},
        {"http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/file", "нет связи с сервером"},
        {"http://bad host/file", "неверный адрес"},
    };
    for (const auto& c : cases) {
        Fixture f(c.url);
        f.http.Start();
        ASSERT_TRUE(f.RunToEnd()) << c.url;
        EXPECT_EQ(f.http.received(), 0);
        EXPECT_EQ(f.http.contentLength(), 0);
        EXPECT_FALSE(f.http.running());
        EXPECT_EQ(f.reason, c.reason) << c.url;
    }
}

// Pauses at random moments, 50 to 299 ms apart, seeded so runs repeat, up to 40 times. At each
// pause the state file's count must equal received(). Every stored part's bytes must equal the
// source's at the same offsets. The file is then reopened and the download resumed.
TEST(Downloader, SurvivesRandomPauseAndResumeCycles) {
    std::string body = RandomBytes(4'000'000, 11);
    test::FileServer server(body);
    // At 2 MB/s, 4 MB takes about two seconds, so the pauses land mid-download.
    server.options().rateBytesPerSec = 2'000'000;
    server.Start();
    Fixture f(server.url());
    std::mt19937 rng(5);
    f.http.Start();
    int cycles = 0;
    while (f.lastError != mpeCompleted && cycles < 40) {
        test::PumpFor(std::chrono::milliseconds(50 + rng() % 250));
        if (f.lastError == mpeCompleted && f.done > 0 && !f.http.running()) break;
        // Until the length is known there is nothing to pause, so the cycle is skipped.
        if (f.http.contentLength() == 0) continue;
        f.http.Pause();
        ASSERT_EQ(f.lastError, mpePaused);
        auto st = ReadDownloadStateFile(f.path + ".state");
        ASSERT_TRUE(st.has_value());
        EXPECT_EQ(st->received(), f.http.received());
        // The file and the state agree: every counted byte is the source's byte.
        f.file.reset();
        std::string part = test::ReadFile(f.path);
        for (const auto& p : st->Parts)
            ASSERT_EQ(part.substr(p.StartOffset, p.DataCount),
                      body.substr(p.StartOffset, p.DataCount));
        // The old file object is gone, so the stream is pointed at the new one.
        f.file = std::make_unique<TDownloadFile>(f.path, false);
        f.http.stream = f.file.get();
        // The reset lets the loop see only a completion that happens after this resume.
        f.lastError = -1;
        f.http.Resume();
        ++cycles;
    }
    ASSERT_TRUE(test::PumpUntil([&] { return f.lastError == mpeCompleted; }, 30s));
    // At least three cycles make sure resume is exercised more than once.
    EXPECT_GE(cycles, 3);
    EXPECT_EQ(Sha256(f.Contents()), Sha256(body));
}

// A server without ranges is paused after 300 kB. The state must hold a single part, the one plain
// stream, and resuming must still give exact bytes.
TEST(Downloader, PauseDuringNoRangeFallbackResumesByteExact) {
    std::string body = RandomBytes(2'000'000, 3);
    test::FileServer server(body);
    server.options().ranges = false;
    server.options().rateBytesPerSec = 3'000'000;
    server.Start();
    Fixture f(server.url());
    f.http.Start();
    ASSERT_TRUE(test::PumpUntil([&] { return f.http.received() > 300'000; }));
    f.http.Pause();
    auto st = ReadDownloadStateFile(f.path + ".state");
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->PartCount, 1);
    f.http.Resume();
    ASSERT_TRUE(test::PumpUntil([&] { return f.lastError == mpeCompleted; }, 20s));
    EXPECT_EQ(Sha256(f.Contents()), Sha256(body));
}

TEST(Downloader, SamplesSpeedOncePerSecond) {
    std::string body = RandomBytes(900'000);
    test::FileServer server(body);
    server.options().rateBytesPerSec = 100'000; // three connections: about 300 kB/s
    server.Start();
    Fixture f(server.url());
    f.http.Start();
    // 2.2 s allows the first report plus about two per-second samples, and the 2-to-4 bounds
    // absorb timing jitter.
    test::PumpFor(2200ms);
    // One report when the length became known, then one a second.
    EXPECT_GE(f.stats, 2);
    EXPECT_LE(f.stats, 4);
    // kbit/s = 8 * bytes per millisecond: 300 kB/s is about 2400.
    EXPECT_GT(f.http.currentSpeed(), 1500);
    EXPECT_LT(f.http.currentSpeed(), 3500);
    f.http.Abort();
    // Abort reports mpeAborted through onRequestDone before it returns.
    EXPECT_EQ(f.lastError, mpeAborted);
}

// 500 kB of stale 'z' bytes is longer than the 300 kB body, and there is no state file. Resume
// must start over, and the final hash proves no stale tail remains.
TEST(Downloader, ResumeWithoutStateFileStartsAfresh) {
    std::string body = RandomBytes(300'000);
    test::FileServer server(body);
    server.Start();
    Fixture f(server.url());
    test::WriteFile(f.path, std::string(500'000, 'z')); // stale, longer bytes
    f.file = std::make_unique<TDownloadFile>(f.path, false);
    f.http.stream = f.file.get();
    f.http.Resume();
    ASSERT_TRUE(f.RunToEnd());
    EXPECT_EQ(Sha256(f.Contents()), Sha256(body));
}

// Every range request gets 403. The plain request plus three refused parts makes exactly four
// requests, and no part is retried after a refusal.
TEST(Downloader, RefusedPartEndsWithItsReason) {
    test::FileServer server(RandomBytes(300'000));
    server.options().rangeStatus = 403;
    server.Start();
    Fixture f(server.url());
    f.http.Start();
    ASSERT_TRUE(f.RunToEnd(5s));
    EXPECT_EQ(f.lastError, mpeFailed);
    EXPECT_EQ(f.reason, "сервер ответил 403");
    EXPECT_FALSE(f.http.running());
    test::PumpFor(100ms); // no retry is left behind
    EXPECT_EQ(server.requests(), 4);
}

// First block: the first four answers break off after 100 kB, then three requests get no answer at
// all, with three tries per part. The first four recorded requests are the plain one and the three
// initial ranges. Every later range must differ from a full part range, which shows the parts
// resumed from their offsets.
TEST(Downloader, SilentPartKeepsItsBytesAndRunsOutOfTries) {
    std::string body = RandomBytes(1'000'000, 4);
    {
        // Every answer breaks off, then the next three tries get no answer:
        // the parts carry on from where they broke off.
        test::FileServer server(body);
        server.options().dropAfterBytes = 100'000;
        server.options().dropCount = 4;
        server.options().hangUps = 3;
        server.Start();
        Fixture f(server.url());
        f.http.maxTries = 3;
        f.http.Start();
        ASSERT_TRUE(f.RunToEnd());
        EXPECT_EQ(f.lastError, mpeCompleted);
        EXPECT_EQ(Sha256(f.Contents()), Sha256(body));
        auto r = server.ranges();
        ASSERT_GT(r.size(), 7u);
        for (size_t i = 4; i < r.size(); ++i)
            EXPECT_TRUE(r[i] != "bytes=0-333333" && r[i] != "bytes=333334-666667" &&
                        r[i] != "bytes=666668-999999")
                << i << " " << r[i];
    }
    {
        test::FileServer server(body);
        // Every request hangs, so the download fails with the no-connection reason. At most 1 + 3
        // × 3 = 10 requests are made: the plain one and three tries for each of three parts.
        server.options().hangUps = 1000;
        server.Start();
        Fixture f(server.url());
        f.http.maxTries = 3;
        f.http.Start();
        ASSERT_TRUE(f.RunToEnd(10s));
        EXPECT_EQ(f.lastError, mpeFailed);
        EXPECT_NE(f.reason.find("нет связи с сервером"), std::string::npos) << f.reason;
        EXPECT_LE(server.requests(), 1 + 3 * 3);
    }
}

// Pauses after 100 kB, then swaps in a longer 700 kB body with no rate limit. Resume must notice
// the change and start over, ending with the new length and the new bytes.
TEST(Downloader, ResumeOfAChangedFileStartsOver) {
    std::string before = RandomBytes(600'000, 1), after = RandomBytes(700'000, 2);
    test::FileServer server(before);
    server.options().rateBytesPerSec = 500'000;
    server.Start();
    Fixture f(server.url());
    f.http.Start();
    ASSERT_TRUE(test::PumpUntil([&] { return f.http.received() > 100'000; }));
    f.http.Pause();
    server.SetBody(after);
    server.options().rateBytesPerSec = 0;
    f.http.Resume();
    ASSERT_TRUE(test::PumpUntil([&] { return f.lastError == mpeCompleted; }, 20s));
    EXPECT_EQ(f.http.contentLength(), 700'000);
    EXPECT_EQ(Sha256(f.Contents()), Sha256(after));
}

// An asterisk total gives -1. The parser rejects missing fields, an unknown range, an end before
// the start, an end at or past the total (0-9/9), another unit, a number too large for int64 and
// trailing junk.
TEST(ContentRange, Parses) {
    int64_t a, b, t;
    EXPECT_TRUE(ParseContentRange("bytes 0-9/10", a, b, t));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(t, 10);
    EXPECT_TRUE(ParseContentRange("bytes 5-9/*", a, b, t));
    EXPECT_EQ(t, -1);
    for (const char* bad : {"", "bytes", "bytes */10", "bytes 9-5/10", "bytes 0-9/9",
                            "items 0-9/10", "bytes 0-99999999999999999999/1", "bytes 0-9/10x"})
        EXPECT_FALSE(ParseContentRange(bad, a, b, t)) << bad;
}

} // namespace
} // namespace zrv
