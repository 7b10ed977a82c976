// Charset conversion, the PCRE2 wrapper and the form encoder.
#include <gtest/gtest.h>

#include <chrono>

#include "core/charset.h"
#include "core/post_data.h"
#include "core/regex.h"

using namespace zrv;

TEST(Charset, Windows1251RoundTrip) {
    const std::string ansi = "\xCF\xF0\xE8\xE2\xE5\xF2 \xB8\xA8 \xB9"; // "Привет ёЁ №"
    EXPECT_EQ(AnsiToUtf8(ansi), "Привет ёЁ №");
    EXPECT_EQ(Utf8ToAnsi("Привет ёЁ №"), ansi);
    EXPECT_EQ(Utf8ToAnsi("a\xE2\x82\xAC"
                         "b"),
              "a\x88"
              "b");                      // the euro sign exists in 1251
    EXPECT_EQ(Utf8ToAnsi("日本"), "??"); // what it cannot hold
    EXPECT_EQ(AnsiToUtf8(std::string("a\x98"
                                     "b")),
              "a\xEF\xBF\xBD"
              "b"); // the unassigned byte
    EXPECT_EQ(CharsetToUtf8("\xC0", "windows-1251"), "А");
    EXPECT_EQ(CharsetToUtf8("\xff\xfe", "utf-8"), "");
}

TEST(Regex, DotMatchesNewlinesCaseSensitiveAndIterates) {
    TZrvRegex re("<b>(.*?)</b>");
    auto all = re.FindAll("<b>one\ntwo</b> <B>x</B> <b>три</b>");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0][1], "one\ntwo");
    EXPECT_EQ(all[1][1], "три");

    TZrvRegex empty("x*");
    EXPECT_EQ(empty.ReplaceAll("ая", "-"), "-а-я-"); // empty matches step whole characters
    TZrvRegex groups("(\\d+)-(\\d+)");
    EXPECT_EQ(groups.ReplaceAll("1-2, 30-40", "$2:$1"), "2:1, 40:30");
    EXPECT_THROW(TZrvRegex("(unclosed"), std::invalid_argument);
}

// A group repeated over every character goes deeper than the JIT stack: the
// interpreter takes over and matches. Past what its heap limit allows (a
// 2 MB subject would take some 650 MB) the search fails instead of crashing
// or taking the memory.
TEST(Regex, LongSubjectsDoNotBlowTheStack) {
    TZrvRegex re("(a|b)*<end>");
    std::string page(500'000, 'a');
    page += "<end>";
    EXPECT_TRUE(re.Exec(page));
    page = std::string(2'000'000, 'a') + "<end>";
    EXPECT_FALSE(re.Exec(page));
    EXPECT_TRUE(re.LimitHit());
}

// Subjects from outside that would send a pattern backtracking for ages (or
// deeper than memory allows) fail the search quickly instead.
TEST(Regex, RunawaySearchesStopAtTheLimits) {
    struct Case {
        const char* pattern;
        std::string subject;
    } cases[] = {
        {"(a+)+$", std::string(64, 'a') + "!"},          // exponential backtracking
        {"^(a|a?)+$", std::string(64, 'a') + "b"},       // the same, overlapping alternatives
        {"^(\\w+\\s?)*$", std::string(3000, 'x') + "!"}, // the classic "evil" word list
    };
    for (const Case& c : cases) {
        TZrvRegex re(c.pattern);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(re.Exec(c.subject)) << c.pattern;
        EXPECT_TRUE(re.LimitHit()) << c.pattern;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << c.pattern;
    }
    TZrvRegex fine("a+b");
    EXPECT_TRUE(fine.Exec("aaab"));
    EXPECT_FALSE(fine.Exec("aaa"));
    EXPECT_FALSE(fine.LimitHit());
}

TEST(PostData, UrlEncoding) {
    TPostData f;
    f.SetVal("act", "search");
    f.SetVal("q", "Артист - Песня");
    EXPECT_EQ(
        f.UrlEncoded(),
        "act=search&q=%D0%90%D1%80%D1%82%D0%B8%D1%81%D1%82%20%2D%20%D0%9F%D0%B5%D1%81%D0%BD%D1%8F");

    TPostData g;
    g.SetVal("act", "search");
    g.SetVal("al", "1");
    g.SetVal("empty", "");
    g.SetVal("act", "load"); // replaced in place, keeps its position
    g.SetMultiVal("ids", {"1", "2"});
    g.SetFile("upload", "/tmp/x.bin", "application/octet-stream"); // never URL-encoded
    EXPECT_EQ(g.UrlEncoded(), "act=load&al=1&empty=&ids=1&ids=2");
    EXPECT_EQ(g.GetVal("al"), "1");
    EXPECT_EQ(g.GetVal("none"), "");
}

TEST(PostData, Multipart) {
    TPostData f;
    f.SetVal("name", "Вася");
    std::string body;
    f.WriteMultipartStr(body, "XYZ");
    EXPECT_EQ(body, "--XYZ\r\nContent-Disposition: form-data; "
                    "name=\"name\"\r\n\r\n\xC2\xE0\xF1\xFF\r\n--XYZ--");
}
