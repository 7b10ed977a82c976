// The settings store: dotted paths, integer conversions, defaults, the file it writes.
#include "core/settings.h"

#include <gtest/gtest.h>

#include "core/json_path.h"
#include "core/user_dir.h"
#include "support/test_support.h"

using namespace zrv;

TEST(Settings, EmptyStoreDefaultsAndNesting) {
    test::TempHome home;
    // The file does not exist in the fresh home, so the store starts with an empty document.
    TSettingsRegistry s(home.file("settings.jso"));
    // When a key is absent, getIntDef gives its default, getInt gives 0 and getString gives "".
    EXPECT_EQ(s.getIntDef("ClearTrash", 1), 1);
    EXPECT_EQ(s.getInt("RPanel.Hidden"), 0);
    EXPECT_EQ(s.getString("skin"), "");
    // A dotted path creates the nested objects along the way, giving {"MainWin":{"Width":1200}}.
    s.setInt("MainWin.Width", 1200);
    ASSERT_TRUE(s.document()["MainWin"].is_object());
    EXPECT_EQ(s.document()["MainWin"]["Width"], 1200);
    s.setInt("scriptsDisabled.7", 1);
    EXPECT_EQ(s.getInt("scriptsDisabled.7"), 1);
    // A path through a non-object member is absent for reading...
    s.setInt("Mobile", 1);
    EXPECT_EQ(s.getIntDef("Mobile.x", 42), 42);
    // ...and replaced by an object for writing.
    s.setString("Mobile.x", "y");
    EXPECT_EQ(s.getString("Mobile.x"), "y");
}

// Doubles round half to even, so 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Strings count only
// when they are whole integers. Null, arrays and objects give 0, and 1e12 is clamped to INT32_MAX.
TEST(Settings, IntegerReadsConvertEveryType) {
    struct Case {
        Json value;
        int32_t expect;
    } cases[] = {
        {true, 1},
        {false, 0},
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {"42", 42},
        {"-7", -7},
        {"12abc", 0},
        {"", 0},
        {"1.5", 0},
        {nullptr, 0},
        {Json::array(), 0},
        {Json::object(), 0},
        {7, 7},
        {1e12, INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonAsInt(c.value), c.expect) << c.value.dump();
}

TEST(Settings, GetIntDefTestsPresenceNotType) {
    test::TempHome home;
    TSettingsRegistry s(home.file("settings.jso"));
    s.setString("ClearTrash", "abc");
    // "abc" is present, so the default is not used, and converting it gives 0.
    EXPECT_EQ(s.getIntDef("ClearTrash", 1), 0);
    s.setInt("RPanel.Width", 300);
    // The string replaces the integer, and "250" then reads back as 250.
    s.setString("RPanel.Width", "250");
    EXPECT_EQ(s.getInt("RPanel.Width"), 250);
}

TEST(Settings, CyrillicRoundTripWithAsciiOnDisk) {
    test::TempHome home;
    const std::string path = home.file("settings.jso");
    {
        TSettingsRegistry s(path);
        s.setString("DownloadDir", "/home/пользователь/Музыка");
        s.setInt("MainWin.Height", 800);
    } // written at destruction
    std::string bytes = test::ReadFile(path);
    for (unsigned char c : bytes)
        ASSERT_LT(c, 0x80) << bytes;
    // With no newline anywhere, the store is written on a single line.
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    TSettingsRegistry again(path);
    EXPECT_EQ(again.getString("DownloadDir"), "/home/пользователь/Музыка");
    EXPECT_EQ(again.getInt("MainWin.Height"), 800);
}

TEST(Settings, BrokenFileIsKeptAsBadAndReplacedAtExit) {
    test::TempHome home;
    const std::string path = home.file("settings.jso");
    // The broken file leaves the store empty, and the file is set aside as ".bad". The write at
    // destruction holds only what was set afterwards.
    test::WriteFile(path, "{\"skin\": \"x\",,, garbage");
    {
        TSettingsRegistry s(path);
        EXPECT_EQ(s.getString("skin"), "");
        s.setInt("Mobile", 1);
    }
    EXPECT_EQ(test::ReadFile(path + ".bad"), "{\"skin\": \"x\",,, garbage");
    EXPECT_EQ(test::ReadFile(path), R"({"Mobile":1})");
}

TEST(Settings, GlobalStoreLivesInTheUserFolderAndWritesOnFree) {
    test::TempHome home;
    FreeSettings(); // nothing to do
    // WriteJsonFile does not create missing folders, so the user folder is made first.
    MakeDirs(GetUserDir());
    GetSettings().setInt("RPanel.Hidden", 1);
    EXPECT_FALSE(std::filesystem::exists(GetUserDir() + "/settings.jso")); // only at exit
    // FreeSettings writes the global store and frees it. The next GetSettings builds a new store,
    // which reads the file back.
    FreeSettings();
    EXPECT_EQ(test::ReadFile(GetUserDir() + "/settings.jso"), R"({"RPanel":{"Hidden":1}})");
    EXPECT_EQ(GetSettings().getInt("RPanel.Hidden"), 1);
    // Freeing again leaves no global store behind for later tests.
    FreeSettings();
}

TEST(UserDir, InitCreatesFoldersAndNeverOverwritesBookmarks) {
    test::TempHome home;
    // The default bookmarks are read from ./data relative to the current folder.
    std::string work = home.file("work");
    test::WriteFile(work + "/data/defaults/bookmarks.jso", R"({"default":1})");
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(work);
    // The first call copies the default bookmarks because the user folder has none yet.
    InitUserDir();
    const std::string dir = GetUserDir();
    EXPECT_EQ(dir, home.path() + "/.config/Zorvi");
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/favicons"));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/updater"));
    EXPECT_EQ(test::ReadFile(dir + "/bookmarks.jso"), R"({"default":1})");
    test::WriteFile(dir + "/bookmarks.jso", R"({"mine":1})");
    // A second call leaves the user's own bookmarks file as it is.
    InitUserDir();
    EXPECT_EQ(test::ReadFile(dir + "/bookmarks.jso"), R"({"mine":1})");
    // Restoring the working folder keeps later tests unaffected.
    std::filesystem::current_path(old);
}

TEST(UserDir, DownloadsFolderFallsBackToHome) {
    test::TempHome home;
    // No user-dirs.dirs file: GLib answers with the XDG default or nothing.
    std::string dl = GetDownloadsDir();
    EXPECT_FALSE(dl.empty());
    // rfind with position 0 tests whether dl starts with the home path.
    EXPECT_EQ(dl.rfind(home.path(), 0), 0u) << dl;
}

TEST(Settings, AChangeIsWrittenSoonAndAnUnchangedStoreNever) {
    using namespace std::chrono_literals;
    test::TempHome home;
    const std::string path = home.file("settings.jso");
    // Not the form we write: a rewrite would show.
    const std::string text = "{ \"MainWin\": { \"Width\": 900 }, \"skin\": \"x\" }";
    test::WriteFile(path, text);
    {
        TSettingsRegistry s(path);
        // Setting values equal to the stored ones must not mark the store as changed.
        s.setInt("MainWin.Width", 900); // the same value again
        s.setString("skin", "x");
        EXPECT_FALSE(s.pending());
        // The loop is pumped for 2.5 s and then the store is destroyed. The text still matches
        // byte for byte afterwards, so neither a timed save nor the exit write happened.
        test::PumpFor(2500ms);
    }
    EXPECT_EQ(test::ReadFile(path), text) << "nothing changed, nothing written";

    TSettingsRegistry s(path);
    s.setInt("MainWin.Width", 1100);
    // The store stays alive while the event loop is pumped for up to 4 s, so only the timed save
    // can change the file.
    ASSERT_TRUE(test::PumpUntil([&] { return test::ReadFile(path) != text; }, 4s))
        << "a change reaches the file without an exit";
    EXPECT_EQ(ReadJsonFile(path).value["MainWin"]["Width"], 1100);
    // Once the timed write has happened, nothing is left pending.
    EXPECT_FALSE(s.pending());
}
