// The data-file cipher: key stream, file reading, and the files the build ships.
#include "bridge/file_cipher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/charset.h"
#include "support/test_support.h"

using namespace zrv;

TEST(FileCipher, KeyStreamFollowsTheWholeFilePosition) {
    test::TempHome home;
    // Deciphering zeros yields the key stream itself.
    std::string path = home.file("zeros.bin");
    // 300 bytes reach positions past 255, so the wrap of the position is exercised.
    test::WriteFile(path, std::string(300, '\0'));
    // The cipher is its own inverse, so zero bytes decipher to the key bytes. Key byte i is (P[i
    // mod 9] + i) mod 256.
    std::string key = DecryptFile(path, "Kqtrzm857");
    ASSERT_EQ(key.size(), 300u);
    struct Case {
        size_t pos;
        unsigned char expect;
    } cases[] = {
        {0, 'K'},                  // P[0] + 0
        {8, '7' + 8},              // P[8] + 8
        {9, 'K' + 9},              // the password wraps, the position does not
        {256, 'z'},                // P[256 mod 9 = 4] + 256, wrapped to P[4] + 0
        {257, 'm' + 1},            // P[5] + 257 -> P[5] + 1
        {200, ('t' + 200) & 0xFF}, // P[200 mod 9 = 2] + 200 wraps past 255
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<unsigned char>(key[c.pos]), c.expect) << "position " << c.pos;
}

TEST(FileCipher, IsItsOwnInverseAndKeepsTheLength) {
    test::TempHome home;
    std::string plain;
    // Because 37 is odd, 1000 steps of i*37 mod 256 cover every byte value, zero included.
    for (int i = 0; i < 1000; ++i)
        plain += static_cast<char>((i * 37) & 0xFF);
    std::string enc = plain;
    // Works in place. One pass must change the data and keep its size, and DecryptFile on the
    // result restores it.
    CipherBytes(enc, kCipherPassword);
    EXPECT_EQ(enc.size(), plain.size());
    EXPECT_NE(enc, plain);
    test::WriteFile(home.file("f.js"), enc);
    EXPECT_EQ(DecryptFile(home.file("f.js"), kCipherPassword), plain);

    // An empty file deciphers to an empty string, not an error.
    test::WriteFile(home.file("empty.js"), "");
    EXPECT_EQ(DecryptFile(home.file("empty.js"), kCipherPassword), "");
}

// A missing path and a directory both raise std::runtime_error, rather than giving empty text.
TEST(FileCipher, UnreadableFilesThrow) {
    test::TempHome home;
    EXPECT_THROW(DecryptFile(home.file("missing.js"), kCipherPassword), std::runtime_error);
    std::filesystem::create_directories(home.file("folder.js"));
    EXPECT_THROW(DecryptFile(home.file("folder.js"), kCipherPassword), std::runtime_error);
}

// EncryptDataText converts the UTF-8 text to windows-1251 before ciphering, so each character
// ships as one byte.
TEST(FileCipher, SourceTextShipsInTheAnsiCodePage) {
    test::TempHome home;
    const std::string text = "alert('Привет, №1');";
    std::string enc = EncryptDataText(text, kCipherPassword);
    EXPECT_EQ(enc.size(), text.size() - 8); // eight Cyrillic letters: two bytes each in UTF-8
    test::WriteFile(home.file("s.js"), enc);
    // DecryptFile returns windows-1251 bytes, and AnsiToUtf8 turns them back into the original
    // UTF-8.
    EXPECT_EQ(AnsiToUtf8(DecryptFile(home.file("s.js"), kCipherPassword)), text);
    // A character outside windows-1251 is refused, not turned into "?".
    EXPECT_THROW(EncryptDataText("note \u266B", kCipherPassword), std::runtime_error);
}

// Each shipped file in the run folder's data must decipher back to the exact UTF-8 source under
// data-src: vkstyle.css plus every file in data-src/scripts.
TEST(FileCipher, BuiltDataFilesDecryptToTheirSources) {
    test::TempHome home;
    namespace fs = std::filesystem;
    const fs::path src = fs::path(ZRV_SOURCE_DIR) / "data-src";
    const fs::path run = fs::path(ZRV_RUN_DIR) / "data";
    std::vector<fs::path> files = {"vkstyle.css"};
    for (const auto& e : fs::directory_iterator(src / "scripts"))
        files.push_back(fs::path("scripts") / e.path().filename());
    // At least one script besides the style sheet, so an empty scripts folder fails instead of
    // passing with nothing checked.
    ASSERT_GE(files.size(), 2u);
    for (const auto& rel : files) {
        std::string shipped = DecryptFile((run / rel).string(), kCipherPassword);
        EXPECT_EQ(AnsiToUtf8(shipped), test::ReadFile((src / rel).string())) << rel;
    }
}
