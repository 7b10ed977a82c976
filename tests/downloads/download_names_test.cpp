// File names from addresses and pages, unique paths, and the time and number texts.
#include "downloads/download_names.h"

#include <gtest/gtest.h>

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

TEST(DownloadNames, UniqueFilePath) {
    test::TempHome home;
    std::string d = home.path();
    EXPECT_EQ(UniqueFilePath(d, "name.ext"), d + "/name.ext");
    test::WriteFile(d + "/name.ext", "x");
    EXPECT_EQ(UniqueFilePath(d, "name.ext"), d + "/name (1).ext");
    test::WriteFile(d + "/name (1).ext", "x");
    EXPECT_EQ(UniqueFilePath(d, "name.ext"), d + "/name (2).ext");
    // An unfinished transfer of the same file takes its path back.
    test::WriteFile(d + "/name.ext.state", "[GLOBAL]");
    EXPECT_EQ(UniqueFilePath(d, "name.ext"), d + "/name.ext");
    test::WriteFile(d + "/name", "x");
    EXPECT_EQ(UniqueFilePath(d, "name"), d + "/name (1)");
    EXPECT_EQ(UniqueFilePath(d, "a.tar.gz"), d + "/a.tar.gz");
    test::WriteFile(d + "/a.tar.gz", "x");
    EXPECT_EQ(UniqueFilePath(d, "a.tar.gz"), d + "/a.tar (1).gz");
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
