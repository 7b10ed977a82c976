// The VK style sheet: placeholder filling, Base64 data URL, cache, and refused background
// addresses.
#include "bridge/vk_style.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "bridge/file_cipher.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

// Every generated style starts with this prefix; what follows is the Base64 of the filled
// template.
const std::string kHead = "data:text/css;charset=utf-8;base64,";

// A data folder holding the given template, enciphered as the build ships it.
std::string DataWithTemplate(const test::TempHome& home, std::string bytes) {
    // The template is enciphered with the loader's password, so the test goes through the real
    // deciphering.
    CipherBytes(bytes, kCipherPassword);
    test::WriteFile(home.file("data/vkstyle.css"), bytes);
    return home.file("data");
}

// The style text inside a data URL.
std::string Decode(const std::string& dataUrl) {
    // A missing prefix fails the test, but decoding still goes on so the text can be compared.
    EXPECT_EQ(dataUrl.compare(0, kHead.size(), kHead), 0) << dataUrl;
    gsize len = 0;
    guchar* raw = g_base64_decode(dataUrl.substr(kHead.size()).c_str(), &len);
    std::string text(reinterpret_cast<char*>(raw), len);
    g_free(raw);
    return text;
}

} // namespace

TEST(VkStyle, PlaceholderIsFilledOnceWithTheBackground) {
    test::TempHome home;
    TZrvStyleSheet style(
        DataWithTemplate(home, "body{background:[background]}[Background][background]"));
    // Every occurrence of the exact lowercase placeholder is replaced, and with no background set
    // it becomes "#fff". "[Background]" is left as written.
    EXPECT_EQ(Decode(style.getStyle()), "body{background:#fff}[Background]#fff");

    const std::string url = "https://vk.com/[background].jpg"; // not replaced a second time
    EXPECT_TRUE(style.setBackground(url));
    // A set background is wrapped as a url(...) value with fixed, centred placement and
    // !important.
    const std::string value = "url('" + url + "') no-repeat center center fixed !important";
    EXPECT_EQ(Decode(style.getStyle()), "body{background:" + value + "}[Background]" + value);

    // An empty address is accepted and brings back the "#fff" default.
    EXPECT_TRUE(style.setBackground(""));
    EXPECT_EQ(Decode(style.getStyle()), "body{background:#fff}[Background]#fff");
}

TEST(VkStyle, Base64PaddingAndNothingAfterIt) {
    struct Case {
        const char* text;
        const char* base64;
    } cases[] = {{"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"", ""}};
    for (const auto& c : cases) {
        test::TempHome home;
        TZrvStyleSheet style(DataWithTemplate(home, c.text));
        EXPECT_EQ(style.getStyle(), kHead + c.base64) << c.text;
    }
}

TEST(VkStyle, StyleIsCachedUntilTheBackgroundChanges) {
    test::TempHome home;
    TZrvStyleSheet style(DataWithTemplate(home, "x:[background]"));
    std::string first = style.getStyle();
    EXPECT_EQ(style.getStyle(), first);
    // Two calls built the style once; a changed background forces one more build.
    EXPECT_EQ(style.buildCount(), 1);
    style.setBackground("http://vk.com/bg.png");
    EXPECT_NE(style.getStyle(), first);
    EXPECT_EQ(style.buildCount(), 2);
}

TEST(VkStyle, TemplateTextComesOutAsUtf8) {
    test::TempHome home;
    // "/* Фон */" in windows-1251, as the template is written.
    TZrvStyleSheet style(DataWithTemplate(home, "/* \xD4\xEE\xED */ a{b:[background]}"));
    // An address with non-ASCII host and path characters is accepted and appears unchanged in the
    // UTF-8 output.
    ASSERT_TRUE(style.setBackground("http://пример.рф/фон.jpg"));
    EXPECT_EQ(Decode(style.getStyle()),
              "/* Фон */ a{b:url('http://пример.рф/фон.jpg') no-repeat center center fixed "
              "!important}");
}

TEST(VkStyle, MissingTemplateGivesAnEmptyStyleSheet) {
    test::TempHome home;
    TZrvStyleSheet style(home.file("no-data"));
    // With no template file, the style is the prefix with nothing after it.
    EXPECT_EQ(style.getStyle(), kHead);
}

TEST(VkStyle, AddressesThatCouldBreakOutAreRefused) {
    test::TempHome home;
    TZrvStyleSheet style(DataWithTemplate(home, "[background]"));
    // Accepted: http or https in any letter case with a host, plus a port, query, fragment,
    // percent escapes, brackets and braces.
    const std::string accepted[] = {
        "http://vk.com/images/bg.jpg",
        "HTTPS://VK.COM/bg.jpg?size=big&x=[1];{}",
        "https://sun9-1.userapi.com:443/c/bg%20image.png#frag",
    };
    for (const auto& url : accepted) {
        EXPECT_TRUE(style.setBackground(url)) << url;
        EXPECT_EQ(style.backgroundUrl(), url);
    }
    // Refused: quotes, parentheses, backslash, whitespace and control characters (including NUL
    // and C1), bytes that are not UTF-8, schemes other than http and https, scheme-relative
    // addresses and addresses with no host.
    const std::string refused[] = {
        "http://x/a.jpg') ; body{display:none} /*",
        "http://x/a\".jpg",
        "http://x/a(.jpg",
        "http://x/a).jpg",
        "http://x/a\\27 .jpg",
        "http://x/a\n.jpg",
        "http://x/a\r.jpg",
        "http://x/a\f.jpg",
        "http://x/a\t.jpg",
        "http://x/a\x7F.jpg",
        "http://x/a\u0085.jpg", // a C1 control character
        std::string("http://x/a\0.jpg", 15),
        "http://x/a\xFF.jpg", // not UTF-8
        "javascript:alert(1)",
        "ftp://x/bg.jpg",
        "file:///etc/passwd",
        "data:image/png;base64,AAAA",
        "//vk.com/bg.jpg",
        "http://",
        "https:///bg.jpg",
        "vk.com/bg.jpg",
    };
    ASSERT_TRUE(style.setBackground("http://vk.com/ok.jpg"));
    const std::string before = style.getStyle(); // a cached style with the background
    const int builds = style.buildCount();
    for (const auto& url : refused) {
        EXPECT_FALSE(style.setBackground(url)) << url;
        // Refusing leaves the sheet as it was, in step with the stored
        // setting and the open tabs.
        EXPECT_EQ(style.backgroundUrl(), "http://vk.com/ok.jpg") << url;
        EXPECT_EQ(style.getStyle(), before) << url;
    }
    // No refusal caused a rebuild.
    EXPECT_EQ(style.buildCount(), builds);
}
