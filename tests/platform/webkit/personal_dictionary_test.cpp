// The user's word lists for spell checking: what counts as a word, which list
// it goes to, and that adding keeps the list whole and visible to enchant.
#include "platform/webkit/personal_dictionary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace zrv {
namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PersonalDictionary, TakesOnlyWordsAndSortsThemByScript) {
    struct Case {
        const char* text;
        bool word;
        const char* language;
    } cases[] = {
        {"превет", true, "ru_RU"},
        {"Ёжик", true, "ru_RU"},
        {"helo", true, "en_US"},
        {"rock'n'roll", true, "en_US"},
        {"по-моему", true, "ru_RU"},
        {"д’Артаньян", true, "ru_RU"},
        {"", false, ""},
        {"-'", false, ""},
        {"два слова", false, ""},
        {"слово\nвторое", false, ""},
        {"слово\r", false, ""},
        {"word1", false, ""},
        {"a<b>", false, ""},
        {"\xD0\xBF\xD1", false, ""}, // cut in the middle of a letter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TPersonalDictionary::IsWord(c.text), c.word) << c.text;
        if (c.word) {
            EXPECT_EQ(TPersonalDictionary::LanguageOf(c.text), c.language) << c.text;
        }
    }
    // The limit counts letters, not bytes.
    std::string longest;
    for (int i = 0; i < 64; ++i)
        longest += "ж";
    EXPECT_TRUE(TPersonalDictionary::IsWord(longest));
    EXPECT_FALSE(TPersonalDictionary::IsWord(longest + "ж"));
}

TEST(PersonalDictionary, AddsEachWordOnceToItsLanguageAndKeepsTheOthers) {
    test::TempHome home;
    const std::string dir = home.file("enchant");
    TPersonalDictionary dict(dir);
    ASSERT_TRUE(dict.Add("превет")); // no folder, no file yet
    ASSERT_TRUE(dict.Add("helo"));
    EXPECT_EQ(Read(dir + "/ru_RU.dic"), "превет\n");
    EXPECT_EQ(Read(dir + "/en_US.dic"), "helo\n");

    // A list written by someone else: a byte-order mark, CR line ends and
    // no final line break.
    Write(dir + "/ru_RU.dic", "\xEF\xBB\xBFпревет\r\nмяу");
    EXPECT_TRUE(dict.Add("превет"));
    EXPECT_TRUE(dict.Add("мяу"));
    EXPECT_TRUE(dict.Add("гав"));
    EXPECT_EQ(Read(dir + "/ru_RU.dic"), "\xEF\xBB\xBFпревет\r\nмяу\nгав\n");
    EXPECT_TRUE(dict.Contains("гав"));
    EXPECT_FALSE(dict.Contains("мя"));

    EXPECT_FALSE(dict.Add("гав\nпревед"));
    EXPECT_FALSE(dict.Contains("превед"));
    EXPECT_EQ(Read(dir + "/ru_RU.dic"), "\xEF\xBB\xBFпревет\r\nмяу\nгав\n");
}

TEST(PersonalDictionary, AnAddedWordChangesTheFileTimeEnchantWatches) {
    test::TempHome home;
    const std::string dir = home.file("enchant");
    TPersonalDictionary dict(dir);
    ASSERT_TRUE(dict.Add("первое"));
    ASSERT_EQ(chmod((dir + "/ru_RU.dic").c_str(), 0600), 0); // the user's choice stays
    // Enchant rereads a list only when its whole-second time changes; two
    // adds within one second must still move it.
    struct stat before {
    }, after{};
    for (const char* word : {"второе", "третье"}) {
        ASSERT_EQ(stat((dir + "/ru_RU.dic").c_str(), &before), 0);
        ASSERT_TRUE(dict.Add(word));
        ASSERT_EQ(stat((dir + "/ru_RU.dic").c_str(), &after), 0);
        EXPECT_NE(after.st_mtime, before.st_mtime) << word;
    }
    EXPECT_EQ(after.st_mode & 0777, 0600u);
}

} // namespace
} // namespace zrv
