// The update archive download against a local server: success, failures, stalls, retries, percent.
#include "update/downloader.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;

// Big enough to arrive in many blocks.
const std::string kArchive = [] {
    std::string s;
    for (int i = 0; s.size() < 3000000; ++i)
        s += std::to_string(i) + ";";
    return s;
}();

class DownloaderTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::LocalServer srv;
    TZrvDownloader dl;
    int progressEvents = 0, doneEvents = 0, errorEvents = 0;
    std::atomic<int> archiveStatus{200};
    std::atomic<bool> release{false};

    void SetUp() override {
        srv.server().Get("/update.7z", [this](const httplib::Request&, httplib::Response& r) {
            r.status = archiveStatus;
            r.set_content(archiveStatus == 200 ? kArchive : "<html>not here</html>",
                          "application/octet-stream");
        });
        // Headers and a first block, then nothing more.
        srv.server().Get("/stall", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(kArchive.size(), "application/octet-stream",
                                   [this](size_t off, size_t, httplib::DataSink& sink) {
                                       if (off == 0) return sink.write(kArchive.data(), 1000);
                                       Wait();
                                       return false;
                                   });
        });
        // Accepts the connection and never answers.
        srv.server().Get("/silent", [this](const httplib::Request&, httplib::Response& r) {
            Wait();
            r.status = 500;
        });
        // One request per connection: no idle keep-alive holds up the server's end.
        srv.server().set_keep_alive_max_count(1);
        srv.Start();
        dl.destPath = home.path() + "/";
        dl.onDownloadProgress = [this](TZrvDownloader* s) {
            EXPECT_EQ(s, &dl);
            ++progressEvents;
        };
        dl.onDownloadDone = [this](TZrvDownloader*) { ++doneEvents; };
        dl.onDownloadError = [this](TZrvDownloader*) { ++errorEvents; };
    }
    void TearDown() override { release = true; }
    void Wait() {
        for (int i = 0; i < 400 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool Ended() {
        return test::PumpUntil([&] { return doneEvents + errorEvents > 0; },
                               std::chrono::seconds(15));
    }
    std::string file() const { return home.file("update.7z"); }
};

TEST_F(DownloaderTest, WholeAnswerLandsInTheFile) {
    test::WriteFile(file(), std::string(5000000, 'x')); // an older, longer file is truncated
    ASSERT_TRUE(dl.Start(srv.url("/update.7z"), "update.7z"));
    EXPECT_EQ(dl.filePath, file());
    ASSERT_TRUE(Ended());
    EXPECT_EQ(doneEvents, 1);
    EXPECT_EQ(errorEvents, 0);
    EXPECT_GT(progressEvents, 1);
    EXPECT_EQ(dl.progress, kArchive.size());
    EXPECT_EQ(dl.filesize, static_cast<int64_t>(kArchive.size()));
    EXPECT_EQ(test::ReadFile(file()), kArchive);
    EXPECT_FALSE(dl.Running());
}

// Every failure ends in the error event with the partial file gone, and the
// same downloader can then fetch the file whole.
TEST_F(DownloaderTest, FailuresDeleteThePartialFileAndCanBeRetried) {
    dl.stallSec = 1;
    struct Case {
        const char* what;
        std::string url;
    } cases[] = {
        {"404", srv.url("/update.7z")},
        {"refused", "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/update.7z"},
        {"stalled mid-transfer", srv.url("/stall")},
        {"no answer at all", srv.url("/silent")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        archiveStatus = 404;
        doneEvents = errorEvents = 0;
        auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(dl.Start(c.url, "update.7z"));
        ASSERT_TRUE(Ended());
        // curl judges the speed over the last few seconds, so a stall after
        // some data takes those seconds on top of stallSec.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(errorEvents, 1);
        EXPECT_EQ(doneEvents, 0);
        EXPECT_FALSE(fs::exists(file()));

        archiveStatus = 200;
        doneEvents = errorEvents = 0;
        ASSERT_TRUE(dl.Start(srv.url("/update.7z"), "update.7z"));
        ASSERT_TRUE(Ended());
        EXPECT_EQ(doneEvents, 1);
        EXPECT_EQ(test::ReadFile(file()), kArchive);
    }
}

TEST_F(DownloaderTest, StopDeletesThePartialFileSilently) {
    dl.onDownloadProgress = [this](TZrvDownloader*) {
        ++progressEvents;
        dl.Stop(); // from inside the transfer's own callback
    };
    ASSERT_TRUE(dl.Start(srv.url("/update.7z"), "update.7z"));
    ASSERT_TRUE(test::PumpUntil([&] { return progressEvents > 0; }));
    test::PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(progressEvents, 1);
    EXPECT_EQ(doneEvents + errorEvents, 0);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(dl.Running());
}

TEST_F(DownloaderTest, FolderThatCannotTakeTheFileFailsAtOnce) {
    dl.destPath = home.file("no/such/folder/");
    EXPECT_FALSE(dl.Start(srv.url("/update.7z"), "update.7z"));
    test::PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(doneEvents + errorEvents, 0);
}

TEST(DownloadPercent, RoundsWithoutOverflow) {
    const int64_t MB = 1 << 20;
    const int64_t big = INT64_MAX;
    struct Case {
        uint64_t progress;
        int64_t size;
        int percent;
    } cases[] = {
        {0, -1, -1},
        {5, 0, -1},
        {0, 30 * MB, 0},
        {25 * MB, 30 * MB, 83}, // 2^31 overflows at progress * 100 here in 32 bits
        {1, 3, 33},
        {2, 3, 67},
        {1, 200, 1}, // 0.5 rounds up
        {uint64_t(big) / 2, big, 50},
        {uint64_t(big) - 1, big, 100},
        {uint64_t(big), big, 100},
        {UINT64_MAX, 10, 100}, // more than announced
        {uint64_t(3) << 40, int64_t(4) << 40, 75},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadPercent(c.progress, c.size), c.percent) << c.progress << " of " << c.size;
}

} // namespace
} // namespace zrv
