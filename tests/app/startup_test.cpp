// Start-up helpers: the safe-mode switch, command-line addresses, one program per user folder,
// cache clearing that keeps the login, and the window-state rules.
#include "app/startup.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <set>

#include "app/routing.h"
#include "app/window_state.h"
#include "bridge/engine.h"
#include "core/settings.h"
#include "support/test_support.h"

using namespace zrv;
namespace fs = std::filesystem;

// Only an exact, case-sensitive "--safemode" counts, in any position. An upper-case form or a
// "=value" suffix is not the switch, and an empty argument list is not safe mode.
TEST(Startup, SafeModeSwitchIsExact) {
    EXPECT_TRUE(IsSafeMode({"zorvi", "--x", "--safemode"}));
    EXPECT_FALSE(IsSafeMode({"zorvi", "--SAFEMODE"}));
    EXPECT_FALSE(IsSafeMode({"zorvi", "--safemode=1"}));
    EXPECT_FALSE(IsSafeMode({}));
}

TEST(Startup, CommandLineAddresses) {
    test::TempHome home;
    test::WriteFile(home.file("page one.html"), "<p>");
    const std::string cwd = home.path();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expect;
    } cases[] = {
        {{"zorvi"}, {}},
        {{"zorvi", "--safemode", "https://vk.com/feed", "-x"}, {"https://vk.com/feed"}},
        {{"zorvi", "vk.com/audio", "about:blank"}, {"http://vk.com/audio", "about:blank"}},
        {{"zorvi", "file:///tmp/a.html", "ftp+x.y://h/"}, {"file:///tmp/a.html", "ftp+x.y://h/"}},
        {{"zorvi", "page one.html"}, {"file://" + cwd + "/page%20one.html"}},
        {{"zorvi", cwd + "/./page one.html"}, {"file://" + cwd + "/page%20one.html"}},
        {{"zorvi", "--", "--odd", "-"}, {"http://--odd", "http://-"}},
    };
    // On failure the last argument names the case.
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineAddresses(c.args, cwd), c.expect) << c.args.back();
}

// A trailing slash or a ".." step through another folder must give the same id, and a different
// folder a different one. Every id must also pass GLib's application-id check.
TEST(Startup, ApplicationIdIsValidAndOnePerUserFolder) {
    test::TempHome home;
    const std::string a = home.file("a"), b = home.file("b");
    fs::create_directories(a);
    const std::string id = ApplicationIdFor(a);
    EXPECT_TRUE(g_application_id_is_valid(id.c_str())) << id;
    EXPECT_EQ(ApplicationIdFor(a + "/"), id);
    EXPECT_EQ(ApplicationIdFor(b + "/../a"), id);
    EXPECT_NE(ApplicationIdFor(b), id);
}

TEST(Startup, TheInstanceLockIsExclusiveAndNotInherited) {
    test::TempHome home;
    const std::string path = home.file("zorvi.lock");
    // Held in a unique_ptr so that reset() below releases the first lock at a chosen moment, while
    // the child still runs.
    auto first = std::make_unique<TInstanceLock>();
    ASSERT_TRUE(first->Acquire(path));
    TInstanceLock second;
    // A second holder of the same file fails while the first one holds it.
    EXPECT_FALSE(second.Acquire(path));
    // A child started while the lock is held (a web process, the updater)
    // must not keep it after we let go.
    GPid child = 0;
    const char* argv[] = {"/bin/sleep", "10", nullptr};
    // The child starts while the lock is held, so an inherited lock descriptor would keep the lock
    // alive. G_SPAWN_DO_NOT_REAP_CHILD keeps the pid valid for the kill and waitpid at the end.
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                              nullptr, nullptr, &child, nullptr));
    first.reset();
    // Succeeds only because the still-running child did not take the lock with it.
    EXPECT_TRUE(second.Acquire(path));
    // Kill, close and reap, so no sleeping process outlives the test.
    kill(child, SIGKILL);
    g_spawn_close_pid(child);
    waitpid(child, nullptr, 0);
}

TEST(Startup, ClearCacheKeepsCookiesAndSubFolders) {
    test::TempHome home;
    std::string cache = home.file("cache");
    for (const char* f :
         {"Cookies", "Cookies-journal", "index", "data_1", "cookies",
          "Local Storage/a.localstorage", "Databases/db.sqlite", "Cache/deep/file", "other/keep"})
        test::WriteFile(cache + "/" + f, "x");
    // Afterwards only these regular files remain: the cookie database and its journal, the files
    // under "Cache" and "other", and the kClearDataAtStart marker. Lower-case "cookies" goes, so
    // the name match is case-sensitive. The files under "Local Storage" and "Databases" are gone
    // as well, while the "Local Storage" folder itself stays.
    ClearCacheDir(cache);
    std::set<std::string> left;
    for (auto& e : fs::recursive_directory_iterator(cache))
        if (e.is_regular_file()) left.insert(fs::relative(e.path(), cache).string());
    // The engine's own stores go at its next start, asked for by a marker.
    EXPECT_EQ(left, (std::set<std::string>{"Cookies", "Cookies-journal", "Cache/deep/file",
                                           "other/keep", kClearDataAtStart}));
    EXPECT_TRUE(fs::is_directory(cache + "/Local Storage"));
    // The missing folder is not created by the call.
    ClearCacheDir(home.file("none")); // a missing folder is no error
    EXPECT_FALSE(fs::exists(home.file("none")));
}

TEST(WindowState, FirstRunMaximisedThenNormalSizeRemembered) {
    test::TempHome home;
    TSettingsRegistry s(home.file("settings.jso"));
    TWindowStateRules r(s);
    // With a fresh settings file the first start is maximised.
    EXPECT_TRUE(r.StartMaximized());
    // Maximized yields the Maximized layout and stores MainWin.Maximized = 1.
    EXPECT_EQ(r.Resized(TWinShow::Maximized, 1280, 800), TWinLayout::Maximized);
    EXPECT_EQ(s.getInt("MainWin.Maximized"), 1);
    // Restored by the user: the normal layout at the remembered size.
    EXPECT_EQ(r.Resized(TWinShow::Normal, 1000, 700), TWinLayout::Normal);
    EXPECT_EQ(s.getInt("MainWin.Maximized"), 0);
    EXPECT_EQ(r.NormalWidth(), 1000);
    EXPECT_EQ(r.Resized(TWinShow::Normal, 1100, 720), TWinLayout::Keep);
    EXPECT_EQ(s.getInt("MainWin.Width"), 1100);
    EXPECT_EQ(s.getInt("MainWin.Height"), 720);
    // The last stored state is normal, so the next start is not maximised.
    EXPECT_FALSE(r.StartMaximized());
    // Minimising changes nothing; coming back from the own minimise button
    // re-applies the borderless layout.
    s.setInt("MainWin.Maximized", 1);
    // After the minimise from maximised, the first Maximized yields the layout again and
    // FullScreen_minimized reads false. A repeat with the same size then returns Keep.
    r.MinimizeFromMaximized();
    EXPECT_EQ(r.Resized(TWinShow::Minimized, 0, 0), TWinLayout::Keep);
    EXPECT_EQ(r.Resized(TWinShow::Maximized, 1280, 800), TWinLayout::Maximized);
    EXPECT_FALSE(r.FullScreen_minimized);
    EXPECT_EQ(r.Resized(TWinShow::Maximized, 1280, 800), TWinLayout::Keep);
}

// Every UTF-8 byte of the query except ASCII letters and digits becomes %XX in upper-case hex, so
// a space is %20 and "/" is %2F. The search address uses https on the given host, and the sign-in
// address is that host's root.
TEST(Routing, ArtistSearchEncodesEveryByteButLettersAndDigits) {
    EXPECT_EQ(VkAudioSearchUrl("Кино 1982", "vk.com"),
              "https://vk.com/search?&c[section]=audio&c[q]=%D0%9A%D0%B8%D0%BD%D0%BE%201982");
    EXPECT_EQ(VkAudioSearchUrl("AC/DC", "vk.com"),
              "https://vk.com/search?&c[section]=audio&c[q]=AC%2FDC");
    EXPECT_EQ(VkSignInUrl("vk.com"), "https://vk.com/");
}
