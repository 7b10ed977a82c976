// The fast ASCII JSON writing of store files must give exactly what nlohmann's own ASCII mode
// gives.
#include "core/json_ascii.h"

#include <gtest/gtest.h>

#include <random>

#include "core/json_file.h"

using namespace zrv;

namespace {

std::string Reference(const Json& j) {
    return j.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string Quoted(const std::string& s) {
    std::string out;
    AppendJsonString(out, s);
    return out;
}

// Bytes weighted towards UTF-8 lead and continuation bytes and the characters
// JSON escapes, so that valid, cut and broken sequences all turn up.
std::string RandomBytes(std::mt19937& rng) {
    static const unsigned char pool[] = {'a',  '"',  '\\', '/',  0x01, '\n', 0x1f, 0x7f, 0x80,
                                         0x8F, 0x9F, 0xBF, 0xC2, 0xD0, 0xDF, 0xE0, 0xE2, 0xED,
                                         0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0xA0, 0x90, 0xC0};
    std::string s(rng() % 12, '\0');
    for (char& c : s)
        c = static_cast<char>(pool[rng() % sizeof pool]);
    return s;
}

const std::string kAwkward[] = {
    "",
    "plain ascii \"quoted\" \\ slash / tab\t nl\n cr\r bs\b ff\f del\x7f ctl\x01\x1f",
    "Привет, мир",
    "\xF0\x9F\x8E\xB5 music",       // above U+FFFF: surrogate pair
    "\xEF\xBF\xBF \xEF\xBB\xBF",    // U+FFFF, BOM
    "\xC2\x80\xDF\xBF\xE0\xA0\x80", // edges of the 2- and 3-byte forms
    "\xF4\x8F\xBF\xBF",             // U+10FFFF
    "bad \xFF byte",                // invalid bytes are replaced
    "cut \xD0",                     // a sequence cut short at the end
    "cut \xE2\x82 mid",             // ... and in the middle
    "\xC0\xAF overlong",            // overlong forms
    "\xE0\x80\xAF overlong",
    "\xED\xA0\x80 surrogate", // an encoded surrogate
    "\xF4\x90\x80\x80 too high",
};

} // namespace

TEST(JsonAscii, MatchesNlohmannAsciiModeOnAwkwardStrings) {
    for (const auto& s : kAwkward) {
        Json j = {{"k" + s, s}, {"list", {s, 1, true, nullptr}}};
        EXPECT_EQ(DumpJsonAscii(j), Reference(j)) << Reference(Json(s));
        EXPECT_EQ(Quoted(s), Reference(Json(s))) << Reference(Json(s));
    }
}

TEST(JsonAscii, MatchesNlohmannAsciiModeOnRandomBytes) {
    std::mt19937 rng(12345);
    for (int n = 0; n < 5000; ++n) {
        std::string s = RandomBytes(rng);
        Json j = Json::array({s});
        ASSERT_EQ(DumpJsonAscii(j), Reference(j)) << n;
        ASSERT_EQ(Quoted(s), Reference(Json(s))) << n;
    }
}
