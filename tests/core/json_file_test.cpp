// The store file format: lenient reading, compact pure-ASCII writing, atomic replace with private
// rights, broken files set aside without losing an earlier one, the private user folder.
#include "core/json_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "core/user_dir.h"
#include "support/test_support.h"

using namespace zrv;

// The cases cover trailing commas in objects and arrays, block and line comments, and commas or
// comment-like text inside strings, which must stay untouched. A missing closing brace, empty text
// and an empty array slot must all give no value.
TEST(JsonFile, LenientReadingAcceptsCommentsTrailingCommasAndEscapes) {
    struct Case {
        const char* text;
        const char* expect; // compact dump, or nullptr for "not JSON"
    } cases[] = {
        {R"({"a":1,})", R"({"a":1})"},
        {"[1,2,]", "[1,2]"},
        {"{\"a\": [1, /* two */ 2, ], // end\n}", R"({"a":[1,2]})"},
        {R"({"s":"a,}"})", R"({"s":"a,}"})"}, // commas inside strings stay
        {R"({"s":"// no comment"})", R"({"s":"// no comment"})"},
        {R"({"s":"\u0416\"x"})", R"({"s":"\u0416\"x"})"},
        {"{\"a\":1", nullptr},
        {"", nullptr},
        {"[1,,2]", nullptr},
    };
    for (const auto& c : cases) {
        // The result tests false when parsing fails and dereferences to the parsed Json when it
        // works, so each good case is checked through the compact ASCII dump.
        auto v = ParseJsonLenient(c.text);
        if (!c.expect) {
            EXPECT_FALSE(v) << c.text;
        } else {
            ASSERT_TRUE(v) << c.text;
            EXPECT_EQ(DumpJsonAscii(*v), c.expect) << c.text;
        }
    }
}

TEST(JsonFile, WritesOnlyAsciiWithUtf16Escapes) {
    Json j = {{"title", "Привет"}, {"emoji", "\xF0\x9F\x8E\xB5"}, {"n", 5}};
    std::string out = DumpJsonAscii(j);
    for (unsigned char c : out)
        ASSERT_LT(c, 0x80) << out;
    // Escapes use lower-case hex: П, р and и are U+041F, U+0440 and U+0438.
    EXPECT_NE(out.find("\\u041f\\u0440\\u0438"), std::string::npos) << out;
    // U+1F3B5 minus 0x10000 is 0xF3B5. The high half is 0xD800 plus 0xF3B5 shifted right by 10,
    // which is 0xD83C. The low half is 0xDC00 plus the low ten bits 0x3B5, which is 0xDFB5.
    EXPECT_NE(out.find("\\ud83c\\udfb5"), std::string::npos) << out; // surrogate pair
    // None of the values holds a space, so any space found would have to be a separator, and
    // compact output has none.
    EXPECT_EQ(out.find(' '), std::string::npos);
    // Parsing the escapes must give back exactly the UTF-8 bytes that were written.
    auto back = ParseJsonLenient(out);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["title"], "Привет");
    EXPECT_EQ((*back)["emoji"], "\xF0\x9F\x8E\xB5");
}

TEST(JsonFile, InvalidUtf8IsReplacedNotFatal) {
    Json j = {{"s", std::string("a\xff"
                                "b")}};
    // 0xFF can never start or continue a UTF-8 sequence, so it alone becomes U+FFFD and its
    // neighbours are kept.
    EXPECT_EQ(DumpJsonAscii(j), R"({"s":"a\ufffdb"})");
}

TEST(JsonFile, AtomicWriteReplacesAndLeavesNoTemporaries) {
    test::TempHome home;
    std::string path = home.file("store.jso");
    ASSERT_TRUE(WriteJsonFile(path, Json{{"v", 1}}));
    ASSERT_TRUE(WriteJsonFile(path, Json{{"v", 2}}));
    EXPECT_EQ(test::ReadFile(path), R"({"v":2})");
    // Only the store itself may remain after two writes. Any temporary file used for the replace
    // must have been renamed or removed.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(home.path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(JsonFile, FailedWriteKeepsThePreviousFile) {
    if (geteuid() == 0) {
        // root ignores folder permissions; make the write fail another way.
        test::TempHome home;
        // The parent folder does not exist, and WriteJsonFile is expected not to create it, so the
        // write fails.
        std::string path = home.file("missing-folder/store.jso");
        EXPECT_FALSE(WriteJsonFile(path, Json{{"v", 1}}));
        return;
    }
    test::TempHome home;
    std::string dir = home.file("ro");
    std::filesystem::create_directories(dir);
    test::WriteFile(dir + "/store.jso", R"({"v":1})");
    // A folder with mode 0555 takes no new entries, so the replacement cannot be made next to the
    // old file.
    chmod(dir.c_str(), 0555);
    EXPECT_FALSE(WriteJsonFile(dir + "/store.jso", Json{{"v", 2}}));
    // Write rights are restored before the old contents are checked.
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(test::ReadFile(dir + "/store.jso"), R"({"v":1})");
}

TEST(JsonFile, BrokenFileIsSetAsideAsBad) {
    test::TempHome home;
    std::string path = home.file("history.jso");
    test::WriteFile(path, "{\"tabs\": [");
    // Reading moves the broken file to path + ".bad", so nothing is left at the original path.
    auto r = ReadJsonFile(path);
    EXPECT_EQ(r.status, JsonLoad::Broken);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(test::ReadFile(path + ".bad"), "{\"tabs\": [");
    // An absent file counts as Missing, not Broken.
    EXPECT_EQ(ReadJsonFile(home.file("none.jso")).status, JsonLoad::Missing);
}

TEST(JsonFile, LaterBrokenCopiesKeepTheFirstAndOnlyTheNewestFew) {
    test::TempHome home;
    const std::string path = home.file("history.jso");
    for (int i = 0; i < 6; ++i) {
        test::WriteFile(path, "broken " + std::to_string(i));
        EXPECT_EQ(ReadJsonFile(path).status, JsonLoad::Broken);
    }
    EXPECT_EQ(test::ReadFile(path + ".bad"), "broken 0") << "the first copy is never replaced";
    std::vector<std::string> later;
    for (const auto& e : std::filesystem::directory_iterator(home.path())) {
        std::string name = e.path().filename();
        if (name.rfind("history.jso.bad-", 0) == 0) later.push_back(test::ReadFile(e.path()));
    }
    std::sort(later.begin(), later.end());
    // After six broken reads, ".bad" still holds the first copy. Of the five later copies, written
    // under ".bad-" names, only the newest three are kept. They are sorted because directory order
    // is not fixed.
    EXPECT_EQ(later, (std::vector<std::string>{"broken 3", "broken 4", "broken 5"}));
}

TEST(JsonFile, StoresAndTheUserFolderArePrivate) {
    test::TempHome home;
    // With umask 022, new folders and files would default to 0755 and 0644, so the modes 0700 and
    // 0600 checked below must be set by the code itself. The old mask is restored at the end.
    const mode_t old = umask(022);
    const std::string user = GetUserDir();
    std::filesystem::create_directories(user);
    chmod(user.c_str(), 0755); // as an older run left it
    // InitUserDir must tighten a folder that already exists, not only one that it creates.
    InitUserDir();
    struct stat st {};
    ASSERT_EQ(stat(user.c_str(), &st), 0);
    // Masking with 0777 keeps only the permission bits and drops the file-type bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(WriteJsonFile(user + "/history.jso", Json::object()));
    ASSERT_EQ(stat((user + "/history.jso").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    umask(old);
}
