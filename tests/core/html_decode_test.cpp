// Decoding of HTML character references in catalogue biographies and page track titles.
#include "core/html_decode.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace zrv;

TEST(HtmlDecode, ReferencesAreReplacedAfterTheScanRules) {
    test::TempHome home;
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;b&gt;", "<b>"},
        {"&#1040;&#x410;", "АА"},
        {"&nbsp;", "\u00A0"},
        {"&apos;", "'"},
        {"&foo;", "&foo;"},
        {"&Amp;", "&Amp;"}, // names are case-sensitive
        {"&Yuml;&yuml;&euro;&thetasym;&hearts;", "\u0178\u00FF\u20AC\u03D1\u2665"},
        {"a & b;", "a & b;"},
        {"&&amp;", "&&"},
        {"&amp;lt;", "&lt;"}, // decoded once, not twice
        {"&amp;lt; x &amp;lt;", "< x <"},
        {"no references", "no references"},
        {"&amp", "&amp"}, // no ";" at all
        {"&;", "&;"},
        {"Мумий Тролль &mdash; Владивосток", "Мумий Тролль — Владивосток"},
        // The program's integer syntax after "#".
        {"&#65;&#$41;&#0x41;&#+65;&#X41;", "AAAAA"},
        {"&#;&#x;&#x4G;&#6a;", "&#;&#x;&#x4G;&#6a;"},
        {"&#99999999999;", "&#99999999999;"}, // does not fit an integer
        {"&#x1F3B5;", "\U0001F3B5"},
        // Numbers that name no character still give valid text.
        {"&#0;|&#-1;|&#xD800;|&#x110000;", "\uFFFD|\uFFFD|\uFFFD|\uFFFD"},
        // At most 20 characters between "&" and ";" are looked up.
        {"&#0000000000000000065;", "A"},
        {"&#00000000000000000065;", "&#00000000000000000065;"},
    };
    THTMLDecode dec;
    for (const auto& c : cases)
        EXPECT_EQ(dec.Convert(c.in), c.out) << c.in;
    EXPECT_EQ(dec.count(), 253u);
}

TEST(HtmlDecode, LongRunsOfAmpersandsStayFast) {
    test::TempHome home;
    THTMLDecode dec;
    std::string in(400000, '&');
    in += "amp;";
    auto start = std::chrono::steady_clock::now();
    std::string out = dec.Convert(in);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The last "&" starts "&amp;", which decodes to one "&" in its place.
    EXPECT_EQ(out.size(), 400000u);
    EXPECT_EQ(out.find_first_not_of('&'), std::string::npos);
}
