// Start-up helpers: the safe-mode switch, cache clearing that keeps the login, and the window-state
// rules.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/routing.h"
#include "app/window_state.h"
#include "bridge/engine.h"
#include "core/settings.h"
#include "support/test_support.h"

using namespace zrv;
namespace fs = std::filesystem;

TEST(Startup, SafeModeSwitchIsExact) {
    EXPECT_TRUE(IsSafeMode({"zorvi", "--x", "--safemode"}));
    EXPECT_FALSE(IsSafeMode({"zorvi", "--SAFEMODE"}));
    EXPECT_FALSE(IsSafeMode({"zorvi", "--safemode=1"}));
    EXPECT_FALSE(IsSafeMode({}));
}

TEST(Startup, ClearCacheKeepsCookiesAndSubFolders) {
    test::TempHome home;
    std::string cache = home.file("cache");
    for (const char* f :
         {"Cookies", "Cookies-journal", "index", "data_1", "cookies",
          "Local Storage/a.localstorage", "Databases/db.sqlite", "Cache/deep/file", "other/keep"})
        test::WriteFile(cache + "/" + f, "x");
    ClearCacheDir(cache);
    std::set<std::string> left;
    for (auto& e : fs::recursive_directory_iterator(cache))
        if (e.is_regular_file()) left.insert(fs::relative(e.path(), cache).string());
    // The engine's own stores go at its next start, asked for by a marker.
    EXPECT_EQ(left, (std::set<std::string>{"Cookies", "Cookies-journal", "Cache/deep/file",
                                           "other/keep", kClearDataAtStart}));
    EXPECT_TRUE(fs::is_directory(cache + "/Local Storage"));
    ClearCacheDir(home.file("none")); // a missing folder is no error
    EXPECT_FALSE(fs::exists(home.file("none")));
}

TEST(WindowState, FirstRunMaximisedThenNormalSizeRemembered) {
    test::TempHome home;
    TSettingsRegistry s(home.file("settings.jso"));
    TWindowStateRules r(s);
    EXPECT_TRUE(r.StartMaximized());
    EXPECT_EQ(r.Resized(TWinShow::Maximized, 1280, 800), TWinLayout::Maximized);
    EXPECT_EQ(s.getInt("MainWin.Maximized"), 1);
    // Restored by the user: the normal layout at the remembered size.
    EXPECT_EQ(r.Resized(TWinShow::Normal, 1000, 700), TWinLayout::Normal);
    EXPECT_EQ(s.getInt("MainWin.Maximized"), 0);
    EXPECT_EQ(r.NormalWidth(), 1000);
    EXPECT_EQ(r.Resized(TWinShow::Normal, 1100, 720), TWinLayout::Keep);
    EXPECT_EQ(s.getInt("MainWin.Width"), 1100);
    EXPECT_EQ(s.getInt("MainWin.Height"), 720);
    EXPECT_FALSE(r.StartMaximized());
    // Minimising changes nothing; coming back from the own minimise button
    // re-applies the borderless layout.
    s.setInt("MainWin.Maximized", 1);
    r.MinimizeFromMaximized();
    EXPECT_EQ(r.Resized(TWinShow::Minimized, 0, 0), TWinLayout::Keep);
    EXPECT_EQ(r.Resized(TWinShow::Maximized, 1280, 800), TWinLayout::Maximized);
    EXPECT_FALSE(r.FullScreen_minimized);
    EXPECT_EQ(r.Resized(TWinShow::Maximized, 1280, 800), TWinLayout::Keep);
}

TEST(Routing, ArtistSearchEncodesEveryByteButLettersAndDigits) {
    EXPECT_EQ(VkAudioSearchUrl("Кино 1982", "vk.com"),
              "https://vk.com/search?&c[section]=audio&c[q]=%D0%9A%D0%B8%D0%BD%D0%BE%201982");
    EXPECT_EQ(VkAudioSearchUrl("AC/DC", "vk.com"), "https://vk.com/search?&c[section]=audio&c[q]=AC%2FDC");
    EXPECT_EQ(VkStartUrl("vk.com"), "https://vk.com/");
}
