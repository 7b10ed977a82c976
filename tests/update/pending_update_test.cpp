// The start-up hand-over of a prepared update and the emptying of a stale one.
#include "update/pending_update.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "update/spawn_desktop.h"
#include "update/updater_data.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;

// Each test gets its own TempHome and an installed SpawnDesktop, so a program that
// RunPendingUpdate starts really runs and its path lands in desktop.started.
class PendingUpdateTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::SpawnDesktop desktop;
    // Members are initialized in declaration order, so dir can only be built from home because
    // home is declared above it.
    std::string dir = home.file("updater");

    // The program is the marker script; the default mode 0755 sets the run bit, and the stale
    // cases pass 0644 to get a program that cannot be run.
    void PutProgram(const std::string& name, mode_t mode = 0755) {
        test::WriteFile(dir + "/" + name, test::kMarkerScript);
        chmod((dir + "/" + name).c_str(), mode);
    }
    // The current version is always 2.1.0, the same version every test passes to RunPendingUpdate,
    // so upd alone decides whether the prepared update is newer.
    void PutRecord(const TZrvVersion& upd) {
        TZrvUpdaterData d;
        d.curVersion = {2, 1, 0};
        d.updVersion = upd;
        d.programPath = "/opt/zorvi/";
        ASSERT_TRUE(d.SaveData(dir + "/updater.jso"));
    }
    void PutArchive() { test::WriteFile(dir + "/update.7z", "7z archive"); }
    // What stays in the folder, sub-folders marked with a trailing "/".
    std::set<std::string> Listing() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string() + (e.is_directory() ? "/" : ""));
        return names;
    }
    // Runs the loop for up to five seconds; the script writes marker.tmp and then renames it, so
    // "marker" never shows up half-written.
    bool MarkerAppears() {
        return test::PumpUntil([&] { return fs::exists(dir + "/marker"); },
                               std::chrono::seconds(5));
    }
};

TEST_F(PendingUpdateTest, NewerPreparedUpdateStartsTheUpdaterInItsFolder) {
    // The folder is wiped at the start of each pass so that files from the first name cannot
    // satisfy the second.
    for (const char* name : {"updater", "updater.exe"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir);
        PutProgram(name);
        PutRecord({2, 2, 0});
        PutArchive();
        // Cleared so the expectation below sees only this pass's start.
        desktop.started.clear();
        EXPECT_TRUE(RunPendingUpdate(dir, {2, 1, 0}));
        ASSERT_TRUE(MarkerAppears());
        // The script writes its working folder with pwd, so the marker shows that the program ran
        // inside the updater folder; the canonical path is compared because pwd reports the
        // resolved folder.
        EXPECT_EQ(test::ReadFile(dir + "/marker"), fs::canonical(dir).string() + "\n");
        EXPECT_EQ(desktop.started, std::vector<std::string>{dir + "/" + name});
        // The prepared files are the updater's to use: none is touched.
        EXPECT_TRUE(fs::exists(dir + "/update.7z"));
        EXPECT_TRUE(fs::exists(dir + "/updater.jso"));
    }
}

// Everything that is not a complete, newer update is emptied; hidden files
// and sub-folders stay.
TEST_F(PendingUpdateTest, StaleOrIncompleteUpdateIsCleared) {
    // Each row removes one condition of a usable update: a newer version, the record, the archive,
    // the program, or its run bit. mode defaults to 0755, so only the last row sets it.
    struct Case {
        const char* what;
        bool program, record, archive;
        TZrvVersion upd;
        mode_t mode = 0755;
    } cases[] = {
        {"same version", true, true, true, {2, 1, 0}},
        {"older version", true, true, true, {2, 0, 9}},
        {"no record", true, false, true, {2, 2, 0}},
        {"only the archive (interrupted extraction)", false, false, true, {2, 2, 0}},
        {"no archive", true, true, false, {2, 2, 0}},
        {"no program", false, true, true, {2, 2, 0}},
        {"program without the run bit", true, true, true, {2, 2, 0}, 0644},
    };
    // Before each case the folder gets a sub-folder with a file, a hidden file and a plain ru.txt;
    // afterwards only the hidden file and the sub-folder may remain, so ru.txt must go along with
    // the update files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir + "/lang");
        test::WriteFile(dir + "/lang/ru.txt", "keep");
        test::WriteFile(dir + "/.hidden", "keep");
        test::WriteFile(dir + "/ru.txt", "companion");
        if (c.program) PutProgram("updater", c.mode);
        if (c.record) PutRecord(c.upd);
        if (c.archive) PutArchive();
        EXPECT_FALSE(RunPendingUpdate(dir, {2, 1, 0}));
        EXPECT_EQ(Listing(), (std::set<std::string>{".hidden", "lang/"}));
        EXPECT_TRUE(fs::exists(dir + "/lang/ru.txt"));
    }
    // Gives a wrongly started updater time to write its marker; only the last case's folder is
    // still there to look in.
    test::PumpFor(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(dir + "/marker"));
}

// A folder that does not exist yields false and starts nothing.
TEST_F(PendingUpdateTest, MissingFolderIsNoError) {
    EXPECT_FALSE(RunPendingUpdate(home.file("nowhere"), {2, 1, 0}));
    EXPECT_TRUE(desktop.started.empty());
}

} // namespace
} // namespace zrv
