// The updater from check to restart against a local product site serving a real 7z archive.
#include "update/updater.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "platform/archive/archive_maker.h"
#include "platform/archive/lib_archive.h"
#include "support/test_support.h"
#include "update/pending_update.h"
#include "update/spawn_desktop.h"
#include "update/update_signature.h"
#include "update/updater_data.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;
using test::ArcFile;

// Builds a 7z archive on disk, returns its bytes and removes the file, so the tests serve the
// archive from memory and nothing of it stays in the home folder.
std::string MakeUpdateArchive(const std::string& path, std::vector<test::TArcEntry> items) {
    test::MakeArchive(path, "7zip", items);
    std::string bytes = test::ReadFile(path);
    fs::remove(path);
    return bytes;
}

// A local site that answers the version check and serves the archive, plus an updater pointed at
// it; the fields below steer what the site answers.
class UpdateFlowTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::LocalServer site;
    std::string dir = home.file("updater") + "/";
    // Written by the test and read by the server's handlers, hence atomic; archiveHits counts
    // every archive request, failing ones included.
    std::atomic<int> checkStatus{200}, archiveStatus{200}, archiveHits{0};
    // Put verbatim into the check reply; the updater runs 2.1.0, so this default offer is newer.
    std::string offered = "[2,2,0]";
    std::string archive;
    // A key pair of this test run; the updater is told to trust its public half.
    const TUpdateKeyPair key = GenerateUpdateKey();
    // What the description says, by default the archive's true signature
    // and address; "-" leaves the field out.
    std::string signature, updateUrl;
    // Guards archive, signature and updateUrl between the test thread and the server's handlers.
    std::mutex mu;
    std::unique_ptr<TZrvUpdater> upd;
    // Filled by the updater callbacks; the wait helpers look at its last element, and only "done:"
    // begins with 'd'.
    std::vector<std::string> events; // "check", "progress:<status>", "done:<status>"

    void SetUp() override {
        // The updater keeps its downloaded archive, the extracted updater files and its record in
        // this folder.
        fs::create_directories(dir);
        // Bigger than one block, so the download reports progress more than once.
        std::string filler;
        for (int i = 0; filler.size() < 400000; ++i)
            filler += std::to_string(i * 2654435761u) + "\n";
        // Four entries: the updater program, a language file, the large filler and a top-level
        // readme outside the updater folder.
        archive = MakeUpdateArchive(
            home.file("tmp.7z"),
            {ArcFile("updater/updater", test::kMarkerScript), ArcFile("updater/lang/ru.txt", "ru"),
             ArcFile("updater/data.bin", filler), ArcFile("readme.txt", "not for the updater")});
        // Replies with JSON holding version, updateurl and, unless signature is "-", signature;
        // empty fields fall back to a signature of the current archive with the test key and to
        // this site's archive address.
        site.server().Get("/zorvi_lastversion.php", [this](const httplib::Request&,
                                                           httplib::Response& r) {
            std::lock_guard<std::mutex> g(mu);
            r.status = checkStatus;
            std::string sig = signature.empty() ? SignUpdate(key.privatePem, archive) : signature;
            std::string url = updateUrl.empty() ? site.url("/update.7z") : updateUrl;
            r.set_content("{\"version\":" + offered + ",\"updateurl\":\"" + url + "\"" +
                              (sig == "-" ? "" : ",\"signature\":\"" + sig + "\"") + "}",
                          "application/json");
        });
        // Serves the current archive bytes under status 200, and the text "gone" under any other
        // status.
        site.server().Get("/update.7z", [this](const httplib::Request&, httplib::Response& r) {
            std::lock_guard<std::mutex> g(mu);
            ++archiveHits;
            r.status = archiveStatus;
            r.set_content(archiveStatus == 200 ? archive : "gone", "application/octet-stream");
        });
        // Each connection serves at most one request.
        site.server().set_keep_alive_max_count(1);
        site.Start();
        // Running version 2.1.0, the work folder, the check address on this site and the
        // libarchive reader factory.
        upd = std::make_unique<TZrvUpdater>(TZrvVersion{2, 1, 0}, dir, UpdateCheckUrl(site.url("")),
                                            NewLibArchive);
        // Only signatures made with key.privatePem verify against this public half.
        upd->publicKey = key.publicHex;
        upd->onCheckDone = [this](TZrvUpdater*) { events.push_back("check"); };
        upd->onDownloadProgress = [this](TZrvUpdater* u) {
            events.push_back("progress:" + std::to_string(u->downloadStatus));
        };
        upd->onDownloadDone = [this](TZrvUpdater* u) {
            events.push_back("done:" + std::to_string(u->downloadStatus));
        };
    }

    // Check returns at once with ucsChecking and finishes asynchronously; the wait ends when
    // onCheckDone has pushed "check".
    void CheckAndWait() {
        events.clear();
        upd->Check();
        EXPECT_EQ(upd->checkStatus, ucsChecking);
        ASSERT_TRUE(test::PumpUntil([&] { return !events.empty(); }));
    }
    // Waits for the final "done:" event; any progress events before it stay in events.
    void DownloadAndWait() {
        events.clear();
        upd->Download();
        ASSERT_TRUE(test::PumpUntil([&] { return !events.empty() && events.back()[0] == 'd'; }));
    }
    bool Has(const std::string& name) { return fs::exists(dir + name); }
};

TEST_F(UpdateFlowTest, NewerVersionIsDownloadedPreparedAndHandedOver) {
    test::SpawnDesktop desktop;
    // Before a check has found a newer version, Download does nothing and the status stays
    // udsNotStated.
    upd->Download(); // nothing offered yet
    EXPECT_EQ(upd->downloadStatus, udsNotStated);

    CheckAndWait();
    EXPECT_EQ(upd->checkStatus, ucsNeedUpdate);
    EXPECT_EQ(upd->downloadStatus, udsNotStated);
    EXPECT_EQ(VersionToString(upd->offeredVersion()), "2.2.0");

    events.clear();
    upd->Download();
    EXPECT_EQ(upd->downloadStatus, udsDownloading);
    upd->Download(); // a second click while running starts nothing
    // Only one archive request follows, despite the repeated Download call.
    ASSERT_TRUE(test::PumpUntil([&] { return !events.empty() && events.back()[0] == 'd'; }));
    EXPECT_EQ(archiveHits, 1);
    // Progress while downloading, one progress for finishing, then done.
    ASSERT_GE(events.size(), 3u);
    // Status numbers as the events show them: 1 while downloading, 2 on finishing, 3 for done; the
    // failure tests below see 4.
    EXPECT_EQ(events[0], "progress:1");
    EXPECT_EQ(events[events.size() - 2], "progress:2");
    EXPECT_EQ(events.back(), "done:3");
    EXPECT_EQ(upd->downloadStatus, udsDone);
    // The downloader's progress ends at the full size of the served archive.
    EXPECT_EQ(upd->downloader->progress, archive.size());

    // Only entries under updater/ are extracted, one level flatter: updater/lang/ru.txt lands as
    // ru.txt in the work folder, and readme.txt is left out.
    EXPECT_EQ(test::ReadFile(dir + "update.7z"), archive);
    EXPECT_EQ(test::ReadFile(dir + "ru.txt"), "ru");
    EXPECT_FALSE(Has("readme.txt"));
    struct stat st {};
    ASSERT_EQ(stat((dir + "updater").c_str(), &st), 0);
    // The extracted updater program is executable by its owner.
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    TZrvUpdaterData data;
    // The record holds the running version, the offered one and the folder of the running program
    // with a trailing slash.
    ASSERT_TRUE(data.LoadData(dir + "updater.jso"));
    EXPECT_EQ(data.curVersion, (TZrvVersion{2, 1, 0}));
    EXPECT_EQ(data.updVersion, (TZrvVersion{2, 2, 0}));
    EXPECT_EQ(data.programPath, fs::canonical("/proc/self/exe").parent_path().string() + "/");

    ASSERT_TRUE(upd->StartUpdater());
    // SpawnDesktop records each program the updater starts; here that is exactly the extracted
    // updater.
    EXPECT_EQ(desktop.started, std::vector<std::string>{dir + "updater"});
    ASSERT_TRUE(test::PumpUntil([&] { return Has("marker"); }, std::chrono::seconds(5)));

    // Not restarted now: the next start hands over before anything else.
    fs::remove(dir + "marker");
    // A prepared update left on disk is started again on the next program start, given the running
    // version.
    EXPECT_TRUE(RunPendingUpdate(home.file("updater"), {2, 1, 0}));
    ASSERT_TRUE(test::PumpUntil([&] { return Has("marker"); }, std::chrono::seconds(5)));
}

TEST_F(UpdateFlowTest, FailedDownloadLeavesNothingAndCanBeRetried) {
    CheckAndWait();
    archiveStatus = 404;
    DownloadAndWait();
    // A 404 gives only the error event, with no progress, and leaves no partial archive behind.
    EXPECT_EQ(events, std::vector<std::string>{"done:4"});
    EXPECT_EQ(upd->downloadStatus, udsError);
    EXPECT_FALSE(Has("update.7z"));

    archiveStatus = 200;
    DownloadAndWait();
    EXPECT_EQ(upd->downloadStatus, udsDone);
    EXPECT_EQ(test::ReadFile(dir + "update.7z"), archive);
    // The retry requests the archive again instead of reusing anything from the failed attempt.
    EXPECT_EQ(archiveHits, 2);
}

// An archive that yields no startable updater is no prepared update: the
// bar gets an error it can retry instead of a restart into nothing.
TEST_F(UpdateFlowTest, ArchiveWithoutUpdaterIsAnError) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no updater program",
         MakeUpdateArchive(home.file("x.7z"), {ArcFile("updater/lang/ru.txt", "ru")})},
        {"damaged", archive.substr(0, archive.size() / 2)},
        {"no archive at all", "<html>maintenance</html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        archive = c.bytes; // signed as it is, so only its contents can fail it
        CheckAndWait();
        DownloadAndWait();
        // Every case ends in a download error with no archive, no record and an updater that
        // refuses to start.
        EXPECT_EQ(upd->downloadStatus, udsError);
        EXPECT_FALSE(Has("update.7z"));
        EXPECT_FALSE(Has("updater.jso"));
        EXPECT_FALSE(upd->StartUpdater());
    }
}

// Only an archive signed with the program's key is installed: anything else
// is the download error, leaves no archive and never starts the updater.
TEST_F(UpdateFlowTest, ArchiveWithoutAGoodSignatureIsRefused) {
    const std::string good = archive;
    std::string tampered = good;
    // Flips the lowest bit of the middle byte, keeping the length.
    tampered[tampered.size() / 2] ^= 1;
    const std::string otherKey = GenerateUpdateKey().privatePem;
    const std::string other = "http://localhost:" + std::to_string(site.port()) + "/update.7z";
    // Cases refused from the check reply alone (no signature, a signature of the wrong length, a
    // disallowed address) never request the archive; the others download it and then fail
    // verification, and the "zz" case keeps the length so it gets that far.
    struct Case {
        const char* what;
        std::string served, signature, url;
        int fetches; // how often the archive is asked for
    } cases[] = {
        {"a byte changed after signing", tampered, SignUpdate(key.privatePem, good), "", 1},
        {"signed with another key", good, SignUpdate(otherKey, good), "", 1},
        {"no signature", good, "-", "", 0},
        {"malformed signature", good, "zz" + SignUpdate(key.privatePem, good).substr(2), "", 1},
        {"signature too short", good, SignUpdate(key.privatePem, good).substr(2), "", 0},
        {"plain http from another host", good, "", other, 0},
        {"not the web", good, "", "file://" + dir + "x.7z", 0},
    };
    // Each case resets the served fields under the lock, since the server's handlers read them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SpawnDesktop desktop;
        {
            std::lock_guard<std::mutex> g(mu);
            archive = c.served;
            signature = c.signature;
            updateUrl = c.url;
            archiveHits = 0;
        }
        CheckAndWait();
        ASSERT_EQ(upd->checkStatus, ucsNeedUpdate);
        DownloadAndWait();
        // Every refusal ends in the same error event.
        EXPECT_EQ(events.back(), "done:4");
        EXPECT_EQ(upd->downloadStatus, udsError);
        EXPECT_EQ(archiveHits, c.fetches);
        EXPECT_FALSE(Has("update.7z"));
        EXPECT_FALSE(Has("updater"));
        EXPECT_FALSE(Has("updater.jso"));
        EXPECT_FALSE(upd->StartUpdater());
        EXPECT_TRUE(desktop.started.empty());
    }
}

TEST(UpdateUrl, HttpsOrTheCheckedSiteItself) {
    const std::string check = "http://127.0.0.1:8080/zorvi_lastversion.php?v=2.1.0";
    EXPECT_TRUE(UpdateUrlAllowed("https://cdn.example/u.7z", check));
    EXPECT_TRUE(UpdateUrlAllowed("http://127.0.0.1:8080/files/u.7z", check));
    EXPECT_FALSE(UpdateUrlAllowed("http://127.0.0.1:8081/u.7z", check));
    EXPECT_FALSE(UpdateUrlAllowed("http://localhost:8080/u.7z", check));
    EXPECT_FALSE(
        UpdateUrlAllowed("http://zorvi.ru/u.7z", "https://zorvi.ru/zorvi_lastversion.php"));
    // ftp and an empty address are refused as well.
    EXPECT_FALSE(UpdateUrlAllowed("ftp://127.0.0.1:8080/u.7z", check));
    EXPECT_FALSE(UpdateUrlAllowed("", check));
}

TEST_F(UpdateFlowTest, UpdaterThatCannotStartIsReported) {
    CheckAndWait();
    DownloadAndWait();
    ASSERT_EQ(upd->downloadStatus, udsDone);
    // No desktop services to start programs with.
    EXPECT_FALSE(upd->StartUpdater());
    EXPECT_EQ(upd->downloadStatus, udsError);
    // Downloading again prepares it afresh.
    DownloadAndWait();
    EXPECT_EQ(upd->downloadStatus, udsDone);
}

// A record and an updater file exist before downloading; starting the new download removes the
// record even though this download fails with 404.
TEST_F(UpdateFlowTest, StaleRecordGoesWhenANewDownloadStarts) {
    CheckAndWait();
    TZrvUpdaterData old;
    old.updVersion = {2, 2, 0};
    ASSERT_TRUE(old.SaveData(dir + "updater.jso"));
    test::WriteFile(dir + "updater", test::kMarkerScript);
    archiveStatus = 404;
    DownloadAndWait();
    EXPECT_FALSE(Has("updater.jso")); // a half download cannot pass for prepared
}

// Cases run in order on one updater: only a strictly newer three-number version needs an update,
// "[3,0]" counts as no update, and HTTP 500 is an error.
TEST_F(UpdateFlowTest, CheckResults) {
    struct Case {
        const char* what;
        int status;
        std::string version;
        TZrvUpdCheckStatus result;
    } cases[] = {
        {"same version", 200, "[2,1,0]", ucsNoNeedUpdate},
        {"older", 200, "[2,0,9]", ucsNoNeedUpdate},
        {"not three numbers", 200, "[3,0]", ucsNoNeedUpdate},
        {"server error", 500, "[2,2,0]", ucsError},
        {"newer again", 200, "[3,0,0]", ucsNeedUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        checkStatus = c.status;
        offered = c.version;
        CheckAndWait();
        // Each check fires onCheckDone exactly once.
        EXPECT_EQ(events, std::vector<std::string>{"check"});
        EXPECT_EQ(upd->checkStatus, c.result);
    }
    // Checks alone never change the download status.
    EXPECT_EQ(upd->downloadStatus, udsNotStated);
}

} // namespace
} // namespace zrv
