// The libarchive reader: item lists, random-access extraction, damaged and foreign input.
#include "platform/archive/lib_archive.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/archive/archive_maker.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using test::ArcDir;
using test::ArcFile;
using test::ArcHardlink;
using test::ArcSymlink;

std::string ReadItem(TZrvArchive& a, int i) {
    std::string out;
    bool ok = a.Extract(i, [&](const char* d, size_t n) {
        out.append(d, n);
        return true;
    });
    return ok ? out : "<failed>";
}

class LibArchiveTest : public ::testing::TestWithParam<const char*> {
protected:
    test::TempHome home;
    std::string arc = home.file("a.arc");
};

// A block bigger than the reader's buffer, so one item takes several sink calls.
const std::string kBig = [] {
    std::string s;
    for (int i = 0; s.size() < 200000; ++i)
        s += std::to_string(i * 7919) + ",";
    return s;
}();

TEST_P(LibArchiveTest, ListsItemsAndExtractsThemInAnyOrder) {
    test::MakeArchive(arc, GetParam(),
                      {ArcDir("updater"), ArcFile("updater/updater", "#!/bin/sh\n"),
                       ArcFile("updater/big.bin", kBig), ArcFile("readme.txt", "hello"),
                       ArcFile("empty", "")});
    TLibArchive a;
    ASSERT_TRUE(a.Open(arc));
    ASSERT_EQ(a.ItemCount(), 5);
    std::vector<std::string> paths;
    for (int i = 0; i < a.ItemCount(); ++i)
        paths.push_back(a.ItemPath(i));
    // The 7z writer keeps folders after files; compare as sets of facts instead.
    auto find = [&](const std::string& p) {
        for (int i = 0; i < a.ItemCount(); ++i)
            if (paths[i] == p || paths[i] == p + "/") return i;
        ADD_FAILURE() << "no item " << p;
        return 0;
    };
    int dir = find("updater"), prog = find("updater/updater"), big = find("updater/big.bin"),
        readme = find("readme.txt"), empty = find("empty");
    EXPECT_TRUE(a.IsFolder(dir));
    EXPECT_EQ(a.ItemKind(prog), TArcItemKind::File);
    EXPECT_EQ(a.ItemSize(big), static_cast<int64_t>(kBig.size()));

    // Backwards, repeated and forwards again: the reader has to start over.
    EXPECT_EQ(ReadItem(a, readme), "hello");
    EXPECT_EQ(ReadItem(a, big), kBig);
    EXPECT_EQ(ReadItem(a, prog), "#!/bin/sh\n");
    EXPECT_EQ(ReadItem(a, prog), "#!/bin/sh\n");
    EXPECT_EQ(ReadItem(a, readme), "hello");
    EXPECT_EQ(ReadItem(a, empty), "");
    EXPECT_EQ(ReadItem(a, dir), "<failed>"); // a folder has no data to give
    EXPECT_EQ(ReadItem(a, 99), "<failed>");
    EXPECT_EQ(ReadItem(a, -1), "<failed>");

    // A sink that stops makes the item fail, and the next read still works.
    EXPECT_FALSE(a.Extract(big, [](const char*, size_t) { return false; }));
    EXPECT_EQ(ReadItem(a, big), kBig);
    a.Close();
    EXPECT_EQ(a.ItemCount(), 0);
}

// The reader hands paths over untouched (the extractor decides what is
// safe) and never calls a link a file.
TEST_P(LibArchiveTest, ReportsHostileAndForeignItemsAsTheyAre) {
    const std::string format = GetParam();
    test::MakeArchive(
        arc, format,
        {ArcFile("../x", "up"), ArcFile("/abs", "root"), ArcFile("updater\\win\\name.txt", "w"),
         ArcFile("updater/\u044f\u0437\u044b\u043a.txt", "ru"),
         ArcSymlink("updater/link", "/etc/passwd"), ArcHardlink("updater/hard", "/abs")});
    TLibArchive a;
    ASSERT_TRUE(a.Open(arc));
    std::map<std::string, TArcItemKind> kinds;
    for (int i = 0; i < a.ItemCount(); ++i)
        kinds[a.ItemPath(i)] = a.ItemKind(i);
    EXPECT_EQ(kinds.count("../x"), 1u);
    EXPECT_EQ(kinds.count("/abs"), 1u);
    EXPECT_EQ(kinds.count("updater/\u044f\u0437\u044b\u043a.txt"), 1u);
    EXPECT_EQ(kinds["updater/link"], TArcItemKind::Link);
    // Only tar keeps hard links; 7z and zip store them as plain empty files.
    if (format == "pax") {
        EXPECT_EQ(kinds["updater/hard"], TArcItemKind::Link);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LibArchiveTest, ::testing::Values("7zip"));

// Only 7z is read: archives of every other format are refused whole.
TEST(LibArchive, ReadsNoFormatButSevenZip) {
    test::TempHome home;
    for (const char* format : {"pax", "zip", "cpio", "iso9660"}) {
        const std::string arc = home.file(std::string("a.") + format);
        test::MakeArchive(arc, format, {ArcFile("updater/updater", "#!/bin/sh\n")});
        TLibArchive a;
        EXPECT_FALSE(a.Open(arc)) << format;
        EXPECT_EQ(a.ItemCount(), 0) << format;
    }
}

TEST(LibArchive, RefusesWhatIsNoArchive) {
    test::TempHome home;
    std::string good = home.file("good.7z");
    test::MakeArchive(good, "7zip", {ArcFile("updater/updater", kBig)});
    std::string bytes = test::ReadFile(good);
    test::WriteFile(home.file("text"), "just some text, no archive at all\n");
    test::WriteFile(home.file("empty"), "");
    test::WriteFile(home.file("head"), bytes.substr(0, 40)); // the signature header only
    test::WriteFile(home.file("tail-cut"), bytes.substr(0, bytes.size() - 64));
    for (const char* name : {"missing", "text", "empty", "head", "tail-cut"}) {
        TLibArchive a;
        EXPECT_FALSE(a.Open(home.file(name))) << name;
        EXPECT_EQ(a.ItemCount(), 0) << name;
    }
    // A damaged data block is found when the item is read, not before.
    std::string broken = bytes;
    for (size_t i = 40; i < 2000 && i < broken.size(); ++i)
        broken[i] = static_cast<char>(broken[i] ^ 0x5a);
    test::WriteFile(home.file("broken"), broken);
    TLibArchive a;
    if (a.Open(home.file("broken"))) {
        EXPECT_NE(ReadItem(a, 0), kBig);
    }
}

} // namespace
} // namespace zrv
