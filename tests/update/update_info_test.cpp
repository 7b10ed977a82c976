// The update description read from the site's answer, and the updater.jso record of a prepared
// update.
#include "update/update_info.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "update/updater_data.h"

using namespace zrv;

namespace {

std::string V(const TZrvVersion& v) {
    return VersionToString(v);
}

} // namespace

// A "version" that is not exactly three integers, each within 32-bit unsigned range, is read as
// 0.0.0 and so never counts as newer. LoadJSON still returns true and still keeps "updateurl". For
// example, 4294967298 is 2^32 + 2 and is rejected as a whole.
TEST(UpdateInfo, VersionFieldDecidesWhetherAnUpdateIsOffered) {
    struct Case {
        const char* version; // JSON text of the "version" member, nullptr for none
        const char* read;
        bool newer; // than the program's 2.1.0
    } cases[] = {
        {"[2,1,0]", "2.1.0", false},
        {"[2,1,1]", "2.1.1", true},
        {"[2,2,0]", "2.2.0", true},
        {"[3,0,0]", "3.0.0", true},
        {"[2,0,9]", "2.0.9", false},
        {"[2,10,0]", "2.10.0", true}, // numbers, not text
        {"[2,2]", "0.0.0", false},
        {"[2,2,0,0]", "0.0.0", false},
        {"[]", "0.0.0", false},
        {R"(["2","2","0"])", "0.0.0", false},
        {"[2.5,0,0]", "0.0.0", false},
        {"[2,2,null]", "0.0.0", false},
        {"[4294967298,0,0]", "0.0.0", false},
        {R"("2.2.0")", "0.0.0", false},
        {"{\"0\":2}", "0.0.0", false},
        {nullptr, "0.0.0", false},
    };
    // Pins the program version that the "newer" column assumes, so changing kZrvVersion breaks the
    // build here instead of silently invalidating the expectations.
    static_assert(kZrvVersion == TZrvVersion{2, 1, 0});
    for (const auto& c : cases) {
        std::string json = R"({"updateurl":"http://site/u.7z")";
        if (c.version) json += std::string(R"(,"version":)") + c.version;
        json += "}";
        TZrvUpdateInfo info;
        EXPECT_TRUE(info.LoadJSON(json)) << json;
        EXPECT_EQ(V(info.version), c.read) << json;
        // Versions compare as numbers, part by part: for 2.10.0 against 2.1.0 the second parts
        // give 10 > 1, so the result is positive.
        EXPECT_EQ(CompareVersion(info.version, kZrvVersion) > 0, c.newer) << json;
        EXPECT_EQ(info.updateurl, "http://site/u.7z") << json;
    }
}

// Only a bare LF gains a CR. An existing CR LF is left alone, a lone CR is kept as it is, and
// non-ASCII text passes through unchanged.
TEST(UpdateInfo, DescriptionLineBreaksBecomeCrLf) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\nb", "a\r\nb"}, {"a\n\nb\n", "a\r\n\r\nb\r\n"},
        {"\n", "\r\n"},     {"a\r\nb", "a\r\nb"}, // already CR LF: no second CR
        {"a\rb", "a\rb"},   {"Исправлено:\n- плеер", "Исправлено:\r\n- плеер"},
    };
    for (const auto& c : cases) {
        TZrvUpdateInfo info;
        // Building the answer with Json and dump() escapes the control characters, so the raw
        // newlines reach LoadJSON as valid JSON strings.
        info.LoadJSON(Json{{"description", c.in}}.dump());
        EXPECT_EQ(info.description, c.out) << Json(c.in).dump();
    }
}

TEST(UpdateInfo, LoadingClearsFirstAndToleratesOddAnswers) {
    TZrvUpdateInfo info;
    ASSERT_TRUE(info.LoadJSON(R"({"version":[2,2,0],"updateurl":"http://s/u.7z",
        "distriburl":"http://s/setup","description":"d","extra":{"x":1}})"));
    EXPECT_EQ(info.distriburl, "http://s/setup");
    EXPECT_EQ(info.description, "d");

    // Before each bad answer, the record is filled with non-empty values so the test can see that
    // a failed load clears it. The last answer is an object cut off before its closing brace.
    for (const char* bad : {"", "not json", "[1,2,3]", "\"text\"", R"({"version":[2,2,0])"}) {
        info.LoadJSON(R"({"version":[9,9,9],"updateurl":"u","distriburl":"d","description":"x"})");
        EXPECT_FALSE(info.LoadJSON(bad)) << bad;
        EXPECT_EQ(V(info.version), "0.0.0") << bad;
        // The three strings are joined, so an empty result means every one of them was cleared.
        EXPECT_EQ(info.updateurl + info.distriburl + info.description, "") << bad;
    }

    // Missing members are empty, other kinds are read as text, a comment is tolerated.
    ASSERT_TRUE(info.LoadJSON("{\"updateurl\":5, // site note\n \"version\":[2,2,0],}"));
    // The number 5 is kept as its text "5". A trailing comma before the closing brace is tolerated
    // as well.
    EXPECT_EQ(info.updateurl, "5");
    EXPECT_EQ(info.distriburl, "");
    EXPECT_EQ(V(info.version), "2.2.0");
}

TEST(UpdateInfo, LoadsFromAFile) {
    test::TempHome home;
    test::WriteFile(home.file("last.json"), R"({"version":[2,2,0],"description":"Новое"})");
    TZrvUpdateInfo info;
    EXPECT_TRUE(info.LoadJSONFile(home.file("last.json")));
    EXPECT_EQ(V(info.version), "2.2.0");
    EXPECT_EQ(info.description, "Новое");
    EXPECT_FALSE(info.LoadJSONFile(home.file("missing.json")));
    EXPECT_EQ(V(info.version), "0.0.0");
}

TEST(UpdaterData, RoundTripThroughAnAsciiFile) {
    test::TempHome home;
    std::string path = home.file("updater/updater.jso");
    test::WriteFile(path, "old"); // replaced whole
    TZrvUpdaterData d;
    d.curVersion = {2, 1, 0};
    d.updVersion = {2, 10, 3};
    // The path holds Cyrillic letters and an emoji, which exercises the escaping of multi-byte
    // UTF-8 characters when the file is saved.
    d.programPath = home.path() + "/Программы/Zorvi 🎵/";
    ASSERT_TRUE(d.SaveData(path));

    std::string disk = test::ReadFile(path);
    for (unsigned char c : disk)
        ASSERT_LT(c, 0x80) << disk;
    EXPECT_NE(disk.find(R"(\u041f\u0440\u043e)"), std::string::npos) << disk;
    // Versions are saved as arrays of numbers, so the 10 stays 10 instead of becoming text.
    EXPECT_NE(disk.find(R"("updVersion":[2,10,3])"), std::string::npos) << disk;

    TZrvUpdaterData back;
    // Preset so that a LoadData which left this field untouched would show up as a mismatch.
    back.programPath = "stale";
    ASSERT_TRUE(back.LoadData(path));
    EXPECT_EQ(back.curVersion, d.curVersion);
    EXPECT_EQ(back.updVersion, d.updVersion);
    EXPECT_EQ(back.programPath, d.programPath);
}

// A file that cannot be opened or parsed returns false with everything cleared. A parsed object
// returns true, and each member that is missing or malformed is cleared on its own while the valid
// members are still read.
TEST(UpdaterData, UnusableFilesLeaveTheRecordCleared) {
    struct Case {
        const char* file; // nullptr: no file
        bool loaded;
        const char* cur;
        const char* upd;
        const char* path;
    } cases[] = {
        {nullptr, false, "0.0.0", "0.0.0", ""},
        {"not json", false, "0.0.0", "0.0.0", ""},
        {"[1,2,3]", false, "0.0.0", "0.0.0", ""},
        {"{}", true, "0.0.0", "0.0.0", ""},
        {R"({"curVersion":[2,1],"updVersion":[2,2,0],"programPath":"/opt/z/"})", true, "0.0.0",
         "2.2.0", "/opt/z/"},
        {R"({"curVersion":"2.1.0","updVersion":[2,2,0,1],"programPath":null})", true, "0.0.0",
         "0.0.0", ""},
    };
    for (const auto& c : cases) {
        test::TempHome home;
        std::string path = home.file("updater.jso");
        if (c.file) test::WriteFile(path, c.file);
        TZrvUpdaterData d;
        // The sentinel 7.7.7 makes any field that LoadData forgot to clear visible in the
        // comparison.
        d.curVersion = d.updVersion = {7, 7, 7};
        d.programPath = "stale";
        const char* what = c.file ? c.file : "(no file)";
        EXPECT_EQ(d.LoadData(path), c.loaded) << what;
        EXPECT_EQ(V(d.curVersion), c.cur) << what;
        EXPECT_EQ(V(d.updVersion), c.upd) << what;
        EXPECT_EQ(d.programPath, c.path) << what;
    }
}
