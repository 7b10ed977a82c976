// Extraction of the updater files from real archives: flattening, skipping, hostile item paths.
#include "update/arc_extractor.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "platform/archive/archive_maker.h"
#include "platform/archive/lib_archive.h"
#include "support/test_support.h"

namespace zrv {
namespace {

namespace fs = std::filesystem;
using test::ArcDir;
using test::ArcFile;
using test::ArcHardlink;
using test::ArcSymlink;

class ArcExtractorTest : public ::testing::TestWithParam<const char*> {
protected:
    test::TempHome home;
    std::string root = home.file("root");
    std::string out = root + "/out";
    std::string arc =
        out + "/update.7z"; // as in the updater: the archive sits in its output folder
    TZrvArcExtractor ex{NewLibArchive};

    void SetUp() override {
        fs::create_directories(out);
        ex.arcFilename = arc;
    }
    // Every path under the root with what it is: "f" file, "d" folder, "l" link.
    std::map<std::string, std::string> Tree() {
        std::map<std::string, std::string> t;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            std::string rel = fs::relative(e.path(), root).string();
            t[rel] = e.is_symlink() ? "l" : e.is_directory() ? "d" : "f";
        }
        return t;
    }
    std::string Out(const std::string& name) { return test::ReadFile(out + "/" + name); }
};

TEST_P(ArcExtractorTest, FlattensTheUpdaterItemsAndSkipsTheRest) {
    test::MakeArchive(arc, GetParam(),
                      {ArcDir("updater"), ArcDir("updater/lang"),
                       ArcFile("updater/updater.exe", "MZ program"),
                       ArcFile("updater/lang/ru.txt", "\xd1\x8f"), ArcFile("readme.txt", "skip me"),
                       ArcFile("docs/updater", "not under updater/"),
                       ArcFile("Updater/upper.txt", "case counts")});
    test::WriteFile(out + "/ru.txt", "an older, longer companion file");
    ASSERT_TRUE(ex.extractDir("updater", out));
    EXPECT_EQ(
        Tree(),
        (std::map<std::string, std::string>{
            {"out/update.7z", "f"}, {"out", "d"}, {"out/updater.exe", "f"}, {"out/ru.txt", "f"}}));
    EXPECT_EQ(Out("updater.exe"), "MZ program");
    EXPECT_EQ(Out("ru.txt"), "\xd1\x8f");
}

// Whatever the item names say, only plain files directly in the output
// folder are made, and nothing outside it changes.
TEST_P(ArcExtractorTest, HostileItemsNeverWriteOutsideTheFolder) {
    const std::string format = GetParam();
    std::vector<test::TArcEntry> items = {
        ArcFile("updater/../../escape.txt", "1"),
        ArcFile("updater\\..\\..\\win.txt", "2"),
        ArcFile("../x", "3"),
        ArcFile("/abs", "4"),
        ArcFile("/updater/abs.txt", "5"),
        ArcSymlink("updater/link", "../../victim"),
        ArcSymlink("updater/planted", "/tmp"),
        ArcFile("updater/planted", "7"), // a file after a link of the same name
        ArcFile("updater/update.7z", "8"),
    };
    if (format == "pax") {
        // (A tar file item named "updater/" is read as a folder followed by
        // garbage: the whole archive is refused, which the reader tests cover.)
        items.push_back(ArcFile("updater/..", "9"));
        items.push_back(ArcFile("updater/.", "10"));
        items.push_back(ArcHardlink("updater/hard", "/etc/passwd"));
    } else {
        items.push_back(ArcFile("updater/", "6"));
    }
    test::MakeArchive(arc, format, items);
    std::string arcBytes = test::ReadFile(arc);
    // A link already sitting in the folder is replaced, not written through.
    test::WriteFile(root + "/victim", "untouched");
    fs::create_symlink(root + "/victim", out + "/escape.txt");

    ASSERT_TRUE(ex.extractDir("updater", out));
    auto tree = Tree();
    EXPECT_EQ(tree, (std::map<std::string, std::string>{{"out/update.7z", "f"},
                                                        {"victim", "f"},
                                                        {"out", "d"},
                                                        {"out/escape.txt", "f"},
                                                        {"out/win.txt", "f"},
                                                        {"out/planted", "f"}}));
    EXPECT_EQ(test::ReadFile(root + "/victim"), "untouched");
    EXPECT_EQ(Out("escape.txt"), "1");
    EXPECT_EQ(Out("win.txt"), "2");
    EXPECT_EQ(Out("planted"), "7");
    EXPECT_EQ(test::ReadFile(arc), arcBytes); // the archive did not overwrite itself
}

INSTANTIATE_TEST_SUITE_P(Formats, ArcExtractorTest, ::testing::Values("7zip"));

TEST(ArcExtractor, FailuresLeaveNoHalfFiles) {
    test::TempHome home;
    std::string out = home.file("out");
    fs::create_directories(out);
    TZrvArcExtractor ex(NewLibArchive);

    ex.arcFilename = home.file("missing.7z");
    EXPECT_FALSE(ex.extractDir("updater", out));
    test::WriteFile(home.file("text.7z"), "no archive");
    ex.arcFilename = home.file("text.7z");
    EXPECT_FALSE(ex.extractDir("updater", out));

    // An item bigger than allowed fails the extraction and is not kept.
    ex.arcFilename = home.file("big.7z");
    test::MakeArchive(
        ex.arcFilename, "7zip",
        {ArcFile("updater/a.txt", "small"), ArcFile("updater/updater", std::string(100000, 'z'))});
    ex.maxItemSize = 50000;
    EXPECT_FALSE(ex.extractDir("updater", out));
    EXPECT_FALSE(fs::exists(out + "/updater"));
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_EQ(e.path().filename(), "a.txt");

    // No factory or a folder that cannot be written: a plain failure.
    ex.maxItemSize = 1 << 20;
    EXPECT_FALSE(ex.extractDir("updater", home.file("no/such/folder")));
    TZrvArcExtractor none(nullptr);
    none.arcFilename = ex.arcFilename;
    EXPECT_FALSE(none.extractDir("updater", out));
}

TEST(FlatItemName, TakesTheLastComponent) {
    std::map<std::string, std::string> cases = {
        {"updater/updater.exe", "updater.exe"},
        {"updater\\lang\\ru.txt", "ru.txt"},
        {"updater", "updater"},
        {"updater/", ""},
        {"updater/..", ""},
        {"updater\\.", ""},
        {"a/b\\..", ""},
        {"..\\..\\x", "x"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(FlatItemName(path), name) << path;
}

} // namespace
} // namespace zrv
