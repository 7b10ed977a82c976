// File names from addresses and pages, unique paths, and the time and number texts.
#include "downloads/download_names.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace zrv {
namespace {

TEST(DownloadNames, FileNameFromURL) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/b.mp3?x=1", "b.mp3"},
        {"a/b/", "b/"},
        {"noslash?q=1", "noslash"},
        {"noslash", "noslash"},
        {"/", "/"},
        {"", ""},
        {"http://h/a?x=/y/z", "z"},
        {"a/?x", ""},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(FileNameFromURL(in), out) << in;
    EXPECT_EQ(CleanFileName(FileNameFromURL("a/b/")), "b_");
}

TEST(DownloadNames, CleanFileNameReplacesElevenCharacters) {
    EXPECT_EQ(CleanFileName("a/b\\c:d*e'f?g\"h|i\rj\nk\tl<m>n"), "a_b_c_d_e_f_g_h_i_j_k_l<m>n");
    for (auto [in, out] :
         std::vector<std::pair<std::string, std::string>>{{"..", "_.."},
                                                          {".", "_."},
                                                          {"", "_"},
                                                          {"../x", ".._x"},
                                                          {std::string("a\0b", 3), "a_b"}})
        EXPECT_EQ(SafePathComponent(in), out);
}

TEST(DownloadNames, DecodeHTMLEntities) {
    const std::pair<const char*, const char*> cases[] = {
        {"a&amp;b.mp3", "a&b.mp3"},
        {"&lt;&gt;&nbsp;&quot;", "<> \""},
        {"&#1055;&#1088;&#1080;", "При"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"AT&T & co", "AT&T & co"},       // an "&" that starts nothing stays
        {"&#12", "&#12"},                 // no closing ";"
        {"&#;", "&#;"},                   // no digits
        {"&#0;&#55296;", "&#0;&#55296;"}, // NUL and a surrogate half are no characters
        {"&amp;amp;", "&amp;"},           // one pass only
        {"&#47;", "/"},                   // decoded, cleaned later by the element
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(DecodeHTMLEntities(in), out) << in;
}

std::string Reserve(const std::string& dir, const std::string& name) {
    bool created = false;
    std::string path = UniqueFilePath(dir, name, created);
    EXPECT_TRUE(created) << path;
    return path;
}

TEST(DownloadNames, UniqueFilePathReservesAFreshName) {
    test::TempHome home;
    std::string d = home.path();
    // Reserving creates the file, so the second download of a name gets the next one.
    EXPECT_EQ(Reserve(d, "name.ext"), d + "/name.ext");
    EXPECT_EQ(test::ReadFile(d + "/name.ext"), "");
    EXPECT_EQ(Reserve(d, "name.ext"), d + "/name (1).ext");
    test::WriteFile(d + "/name (2).ext", "user's");
    EXPECT_EQ(Reserve(d, "name.ext"), d + "/name (3).ext");
    EXPECT_EQ(test::ReadFile(d + "/name (2).ext"), "user's");
    // A ".state" beside a file is no licence to take the file, and a free
    // name whose ".state" is taken is not free either.
    test::WriteFile(d + "/song.mp3", "user's");
    test::WriteFile(d + "/song.mp3.state", "[GLOBAL]\nContentLength=6\n");
    test::WriteFile(d + "/song (1).mp3.state", "");
    EXPECT_EQ(Reserve(d, "song.mp3"), d + "/song (2).mp3");
    EXPECT_EQ(test::ReadFile(d + "/song.mp3"), "user's");
    EXPECT_EQ(Reserve(d, "name"), d + "/name");
    EXPECT_EQ(Reserve(d, "name"), d + "/name (1)");
    EXPECT_EQ(Reserve(d, "a.tar.gz"), d + "/a.tar.gz");
    EXPECT_EQ(Reserve(d, "a.tar.gz"), d + "/a.tar (1).gz");
}

TEST(DownloadNames, UniqueFilePathNeverFollowsALink) {
    test::TempHome home;
    std::string d = home.file("dl"), outside = home.file("outside.txt");
    g_mkdir_with_parents(d.c_str(), 0755);
    test::WriteFile(outside, "keep");
    ASSERT_EQ(symlink(outside.c_str(), (d + "/x.mp3").c_str()), 0);
    ASSERT_EQ(symlink(home.file("nowhere").c_str(), (d + "/y.mp3").c_str()), 0); // dangling
    EXPECT_EQ(Reserve(d, "x.mp3"), d + "/x (1).mp3");
    EXPECT_EQ(Reserve(d, "y.mp3"), d + "/y (1).mp3");
    EXPECT_EQ(test::ReadFile(outside), "keep");
    EXPECT_FALSE(g_file_test(home.file("nowhere").c_str(), G_FILE_TEST_EXISTS));
    // An album folder that is a link to elsewhere is passed over.
    ASSERT_EQ(symlink(home.path().c_str(), (d + "/Album").c_str()), 0);
    EXPECT_EQ(DownloadSubfolder(d, "Album"), d + "/Album (1)");
    EXPECT_TRUE(g_file_test((d + "/Album (1)").c_str(), G_FILE_TEST_IS_DIR));
    EXPECT_EQ(DownloadSubfolder(d, "Album (1)"), d + "/Album (1)"); // a real folder is shared
    // A folder that cannot be written: nothing reserved.
    bool created = true;
    UniqueFilePath(home.file("missing"), "z.mp3", created);
    EXPECT_FALSE(created);
}

TEST(DownloadNames, LongNamesFitTheFileSystem) {
    std::string cyr;
    for (int i = 0; i < 200; ++i)
        cyr += "ж"; // two bytes each
    struct Case {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"short.mp3", 249, "short.mp3"},
        {std::string(300, 'a') + ".mp3", 249, std::string(245, 'a') + ".mp3"},
        // 245 bytes of room for two-byte letters: 122 of them, not 122 and a half.
        {cyr + ".mp3", 249, cyr.substr(0, 244) + ".mp3"},
        {"a." + std::string(300, 'e'), 20, ("a." + std::string(300, 'e')).substr(0, 20)},
    };
    for (const auto& c : cases) {
        std::string got = FitFileName(c.in, c.max);
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_TRUE(g_utf8_validate(got.c_str(), -1, nullptr));
    }
    // The reserved file and its progress file both fit.
    test::TempHome home;
    std::string path = Reserve(home.path(), cyr + ".mp3");
    EXPECT_EQ(path.substr(path.size() - 4), ".mp3");
    std::string base = path.substr(home.path().size() + 1);
    EXPECT_LE(base.size() + 6, 255u);
    test::WriteFile(path + ".state", "x");
    EXPECT_EQ(test::ReadFile(path + ".state"), "x");
    std::string second = Reserve(home.path(), cyr + ".mp3");
    EXPECT_NE(second, path);
    EXPECT_NE(second.find(" (1).mp3"), std::string::npos);
}

TEST(DownloadNames, SecondsToTimeText) {
    const std::pair<int, const char*> cases[] = {
        {0, "00:00:00"},    {59, "00:00:59"},      {60, "00:01:00"}, {3599, "00:59:59"},
        {3600, "01:00:00"}, {360000, "100:00:00"}, {-5, "00:00:00"}};
    for (auto [t, text] : cases)
        EXPECT_EQ(SecondsToTimeText(t), text) << t;
}

TEST(DownloadNames, FormatFixedUsesAComma) {
    EXPECT_EQ(FormatFixed(15, 7, 2), "  15,00");
    EXPECT_EQ(FormatFixed(0, 6, 2), "  0,00");
    EXPECT_EQ(FormatFixed(1234567.891, 7, 2), "1234567,89");
}

} // namespace
} // namespace zrv
