// The tab rules: order of showing and closing, the trash, popups, restoring,
// mobile mode, search, bookmarks.
#include "browser/tab_manager.h"

#include <gtest/gtest.h>

#include <set>

#include "bridge/file_cipher.h"
#include "bridge/message_names.h"
#include "bridge/vk_style.h"
#include "browser/fake_page_features.h"
#include "browser/fake_view.h"
#include "core/settings.h"
#include "fastdial/bookmarks.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

// Stands in for the page area. It records each page shown as text and counts browser pages added
// minus removed. It keeps every stored favicon pair, and it reports the new-tab page as existing
// once it has been shown.
struct FakePages : TTabPages {
    std::vector<std::string> shown;
    int browserPages = 0;
    bool newTabExists = false;
    std::vector<std::pair<std::string, std::string>> favicons;
    void AddBrowserPage(TFrameBrowser*) override { ++browserPages; }
    void RemoveBrowserPage(TFrameBrowser*) override { --browserPages; }
    void ShowBrowserPage(TFrameBrowser* f) override { shown.push_back("browser:" + f->GetUrl()); }
    void ShowNewTabPage() override {
        newTabExists = true;
        shown.push_back("newtab");
    }
    void ShowSettingsPage() override { shown.push_back("settings"); }
    void ShowAboutPage() override { shown.push_back("about"); }
    void StoreFavicon(const std::string& u, const std::string& f) override {
        favicons.emplace_back(u, f);
    }
    bool NewTabPageExists() const override { return newTabExists; }
};

// Keeps only what the tests read: the back and enable flags (forward and loading are dropped), the
// address, and the star's enabled and bookmarked flags.
struct FakeNavbar : TNavbarControl {
    std::string url;
    bool canBack = false, enabled = false, starEnabled = false, starred = false;
    void setBrowserStatus(bool b, bool, bool, bool e) override {
        canBack = b;
        enabled = e;
    }
    void setUrl(const std::string& u) override { url = u; }
    void setBookmarkStatus(bool e, bool b) override {
        starEnabled = e;
        starred = b;
    }
    void focusUrl() override {}
};

// Builds a manager over the fakes in a temporary home. Tests destroy tm and call Make again to
// imitate a restart over the same user folder.
struct TabsFixture : ::testing::Test {
    test::TempHome home;
    test::FakeEngine engine;
    TTabStrip strip;
    FakePages pages;
    FakeNavbar navbar;
    test::RecordedPageFeatures features;
    std::unique_ptr<TZrvTabManager> tm;
    std::string userDir;

    void SetUp() override {
        userDir = home.file("user");
        std::filesystem::create_directories(userDir + "/favicons");
        Make();
    }
    void TearDown() override {
        // The manager is destroyed before the settings are freed. Its destruction writes
        // history.jso by the ClearTrash and ClearTabs settings, as the exit test shows.
        tm.reset();
        FreeSettings();
    }
    void Make() {
        TTabManagerConfig cfg;
        cfg.userDir = userDir;
        cfg.dataDir = home.file("data");
        tm = std::make_unique<TZrvTabManager>(strip, pages, navbar, features, engine, cfg);
    }
    TFrameBrowser* frameAt(int i) {
        // Each strip entry's data is a TTabContent. frameAt and viewAt expect a browser tab at i.
        return static_cast<TTabContent*>(strip.Data(i))->Browser.get();
    }
    test::FakeView* viewAt(int i) { return static_cast<test::FakeView*>(frameAt(i)->view()); }
    std::string urlAt(int i) { return static_cast<TTabContent*>(strip.Data(i))->Url; }
    // Closes tab i as its close button would.
    bool Close(int i) { return strip.CloseTab(i); }
};

} // namespace

// Closing the active tab shows the tab shown before it, not a neighbour. a was shown before c, so
// closing c shows a, not b.
TEST_F(TabsFixture, ClosingTheActiveTabShowsTheOneShownBeforeIt) {
    tm->AddBrowserTab("http://a/");
    tm->AddBrowserTab("http://b/");
    tm->AddBrowserTab("http://c/");
    strip.SetActiveIndex(0); // a shown last, c before it
    strip.SetActiveIndex(2); // now c, a before it
    ASSERT_TRUE(Close(2));
    EXPECT_EQ(strip.Count(), 2);
    EXPECT_EQ(urlAt(strip.ActiveIndex()), "http://a/");

    // Closing a tab left of the active one keeps the active tab.
    tm->AddBrowserTab("http://d/"); // a, b, d; d active
    // Closing a tab to the left moves the active index but keeps the tab, so the address bar still
    // shows d.
    ASSERT_TRUE(Close(0));
    EXPECT_EQ(urlAt(strip.ActiveIndex()), "http://d/");
    EXPECT_EQ(navbar.url, "http://d/");
}

// The strip refuses to close its only tab, and a closed new-tab page is not put in the trash.
TEST_F(TabsFixture, TheLastTabIsNeverClosedAndTheNewTabPageLeavesNoTrash) {
    tm->AddNewTab();
    EXPECT_FALSE(Close(0));
    EXPECT_EQ(strip.Count(), 1);
    tm->AddBrowserTab("http://a/");
    ASSERT_TRUE(Close(0)); // the new-tab page
    EXPECT_EQ(tm->history().countTrash(), 0);
    EXPECT_EQ(strip.Count(), 1);
}

// With the new-tab page at 0, b is the second browser tab. The trash gets its address, history
// keeps only a, and one browser page remains. Recovering puts b back at the end and shows it.
TEST_F(TabsFixture, ClosedBrowserTabsGoToTheTrashByTheirPlaceAmongBrowserTabs) {
    tm->AddNewTab();
    tm->AddBrowserTab("http://a/");
    tm->AddBrowserTab("http://b/");
    ASSERT_TRUE(Close(2));
    ASSERT_EQ(tm->history().countTrash(), 1);
    EXPECT_EQ(tm->history().getTrash(0).url, "http://b/");
    EXPECT_EQ(tm->history().countTab(), 1);
    EXPECT_EQ(pages.browserPages, 1);

    tm->TrashRecover(0);
    EXPECT_EQ(tm->history().countTrash(), 0);
    EXPECT_EQ(urlAt(strip.Count() - 1), "http://b/");
    EXPECT_EQ(strip.ActiveIndex(), strip.Count() - 1);
}

// Tab 2 requests three popups before any processing. Only p3 opens, placed right after its opener
// (here the end) and activated. A second pass finds nothing queued.
TEST_F(TabsFixture, OnlyTheLastOfSeveralPopupsOpensNextToItsTab) {
    tm->AddBrowserTab("http://a/");
    tm->AddBrowserTab("http://b/");
    tm->AddBrowserTab("http://c/");
    for (const char* u : {"http://p1/", "http://p2/", "http://p3/"})
        viewAt(2)->onBeforePopup(viewAt(2), u);
    tm->processPopups();
    tm->processPopups(); // nothing left
    ASSERT_EQ(strip.Count(), 4);
    EXPECT_EQ(urlAt(3), "http://p3/");
    EXPECT_EQ(strip.ActiveIndex(), 3);
}

// Destroying the manager saves the address each view last navigated to, so a/moved comes back with
// the last tab active. In safe mode one new-tab page opens instead, and that run's exit leaves no
// saved tabs.
TEST_F(TabsFixture, SavedTabsComeBackUnlessInSafeMode) {
    tm->AddBrowserTab("http://a/");
    tm->AddBrowserTab("http://b/");
    viewAt(0)->Navigated("http://a/moved");
    GetSettings().setInt("ClearTrash", 1);
    tm.reset(); // exit: history.jso written
    strip.Clear();

    Make();
    tm->LoadTabs(false);
    ASSERT_EQ(strip.Count(), 2);
    EXPECT_EQ(urlAt(0), "http://a/moved");
    EXPECT_EQ(urlAt(1), "http://b/");
    EXPECT_EQ(strip.ActiveIndex(), 1);
    tm.reset();
    strip.Clear();

    Make();
    tm->LoadTabs(true);
    ASSERT_EQ(strip.Count(), 1);
    EXPECT_EQ(static_cast<TTabContent*>(strip.Data(0))->TabType, tctNewTab);
    tm.reset(); // the safe-mode run replaces the saved tabs: none open now
    strip.Clear();
    Make();
    EXPECT_EQ(tm->history().countTab(), 0);
}

// Each pass closes b into the trash, sets both settings, exits, and reads the written file.
// ClearTrash empties the trash and ClearTabs the tabs: {1, 0} keeps a and drops b, and {0, 0}
// keeps both. The file is removed first so an earlier pass cannot leak in.
TEST_F(TabsFixture, ExitAppliesClearTrashAndClearTabs) {
    struct Case {
        int clearTrash, clearTabs, tabs, trash;
    } cases[] = {{1, 0, 1, 0}, {0, 0, 1, 1}, {1, 1, 0, 0}};
    tm.reset();
    for (const auto& c : cases) {
        std::filesystem::remove(userDir + "/history.jso");
        Make();
        tm->AddBrowserTab("http://a/");
        tm->AddBrowserTab("http://b/");
        Close(1);
        GetSettings().setInt("ClearTrash", c.clearTrash);
        GetSettings().setInt("ClearTabs", c.clearTabs);
        tm.reset();
        strip.Clear();
        TZrvHistory h(userDir + "/history.jso", 10);
        EXPECT_EQ(h.countTab(), c.tabs);
        EXPECT_EQ(h.countTrash(), c.trash);
    }
}

// Mobile mode reloads the one browser tab and marks its frame. The settings tab at index 1 is not
// reloaded. A tab added while the Mobile setting is 1 starts in mobile mode.
TEST_F(TabsFixture, MobileModeReloadsOnlyBrowserTabs) {
    tm->AddBrowserTab("http://a/");
    tm->ShowSettings();
    tm->setMobileMode(true);
    EXPECT_EQ(viewAt(0)->calls, std::vector<std::string>{"reload"});
    EXPECT_TRUE(frameAt(0)->mobileMode);
    GetSettings().setInt("Mobile", 1);
    tm->AddBrowserTab("http://b/");
    EXPECT_TRUE(frameAt(2)->mobileMode);
}

// A search on the new-tab page turns that tab into a browser tab loading the search address with
// the words appended. NavAddBookmark then toggles: the first call bookmarks the navigated address
// and fills the star, the second removes it.
TEST_F(TabsFixture, AddressFieldSearchesOpenAndBookmarks) {
    tm->AddNewTab();
    tm->NavGoSearch("two words");
    ASSERT_EQ(strip.Count(), 1); // the new-tab page turned into a browser tab
    EXPECT_EQ(urlAt(0), "http://yandex.ru/yandsearch?clid=1955453&text=two words");
    EXPECT_EQ(viewAt(0)->loads.back(), "http://yandex.ru/yandsearch?clid=1955453&text=two words");

    viewAt(0)->Navigated("http://example.org/");
    EXPECT_FALSE(navbar.starred);
    tm->NavAddBookmark();
    EXPECT_TRUE(navbar.starred);
    EXPECT_EQ(tm->Bookmarks().findUrl("http://example.org/"), 0);
    tm->NavAddBookmark();
    EXPECT_FALSE(navbar.starred);
    EXPECT_EQ(tm->Bookmarks().count(), 0);
}

// While loading, samples taken about every 105 ms must stay in image indexes 2..9 and show at
// least five different frames. When loading stops, the tab is back at index 0.
TEST_F(TabsFixture, LoadingAnimationCyclesAndStopsOnTheIcon) {
    tm->AddBrowserTab("http://a/");
    viewAt(0)->onLoadingStateChange(viewAt(0), true, false, false);
    std::vector<int> images;
    for (int i = 0; i < 9; ++i) {
        images.push_back(strip.ImageIndex(0));
        test::PumpFor(std::chrono::milliseconds(105));
    }
    for (int img : images) {
        EXPECT_GE(img, 2);
        EXPECT_LE(img, 9);
    }
    EXPECT_GE(std::set<int>(images.begin(), images.end()).size(), 5u);
    viewAt(0)->onLoadingStateChange(viewAt(0), false, false, false);
    EXPECT_EQ(strip.ImageIndex(0), 0);
}

// A manager built and destroyed without LoadTabs must leave the saved tabs in history.jso as they
// were.
TEST_F(TabsFixture, ARunEndedBeforeItsTabsCameBackKeepsTheSavedTabs) {
    tm->AddBrowserTab("http://a/");
    tm.reset();
    strip.Clear();
    Make(); // a logout during start-up: no LoadTabs, no tab opened
    tm.reset();
    strip.Clear();
    TZrvHistory h(userDir + "/history.jso", 10);
    ASSERT_EQ(h.countTab(), 1);
    EXPECT_EQ(h.getTab(0).url, "http://a/");
}

TEST_F(TabsFixture, KeyboardCommandsCloseReopenAndCycleTabs) {
    tm->AddBrowserTab("http://a/");
    tm->AddNewTab();
    tm->AddBrowserTab("http://c/");
    // Cycling wraps at both ends.
    tm->CycleTabs(true);
    EXPECT_EQ(strip.ActiveIndex(), 0);
    tm->CycleTabs(false);
    EXPECT_EQ(strip.ActiveIndex(), 2);
    tm->CycleTabs(false);
    EXPECT_EQ(strip.ActiveIndex(), 1);
    EXPECT_EQ(pages.shown.back(), "newtab");

    // Closing goes through the trash as the close button does, and the newest
    // entry comes back first.
    strip.SetActiveIndex(2);
    tm->CloseActiveTab(); // c
    strip.SetActiveIndex(0);
    tm->CloseActiveTab(); // a
    ASSERT_EQ(strip.Count(), 1);
    ASSERT_EQ(tm->history().countTrash(), 2);
    tm->CloseActiveTab(); // the last tab stays
    EXPECT_EQ(strip.Count(), 1);
    // The trash is last in, first out, so a, closed second, comes back first. The strip is back to
    // three tabs, but the new-tab page is not counted among history tabs.
    tm->ReopenLastClosedTab();
    EXPECT_EQ(urlAt(strip.ActiveIndex()), "http://a/");
    tm->ReopenLastClosedTab();
    EXPECT_EQ(urlAt(strip.ActiveIndex()), "http://c/");
    EXPECT_EQ(tm->history().countTrash(), 0);
    tm->ReopenLastClosedTab(); // an empty trash opens nothing
    EXPECT_EQ(strip.Count(), 3);
    EXPECT_EQ(tm->history().countTab(), 2);
}

// The VK sheet is written enciphered, with a [background] slot. A plain image address is accepted:
// it styles the open VK tab and is saved in VKBackground. An address carrying a quote and CSS text
// is refused. No view is created, the setting and the sheet keep their earlier values, and a VK
// tab opened later gets the earlier sheet.
TEST_F(TabsFixture, ARefusedVKBackgroundLeavesSheetSettingAndTabsAsTheyWere) {
    std::string css = "body{background:[background]}";
    CipherBytes(css, kCipherPassword);
    test::WriteFile(home.file("data") + "/vkstyle.css", css);
    TZrvStyleSheet style(home.file("data"));
    tm->VKStyle = &style;
    tm->AddBrowserTab("https://vk.com/feed");
    viewAt(0)->Navigated("https://vk.com/feed");
    // The short pumps give queued work time to run before each check.
    test::PumpFor(std::chrono::milliseconds(20));
    tm->BrowserVKBackground("http://vk.com/ok.jpg");
    test::PumpFor(std::chrono::milliseconds(20));
    const int views = engine.created;
    const std::string sheet = viewAt(0)->styleSheet;
    ASSERT_EQ(sheet, style.getStyle());
    ASSERT_EQ(GetSettings().getString("VKBackground"), "http://vk.com/ok.jpg");

    tm->BrowserVKBackground("http://x/a.jpg') ; body{display:none} /*");
    test::PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(engine.created, views) << "no tab is restyled";
    EXPECT_EQ(GetSettings().getString("VKBackground"), "http://vk.com/ok.jpg");
    EXPECT_EQ(style.getStyle(), sheet);
    // A VK tab opened afterwards looks like the ones already open.
    tm->AddBrowserTab("https://vk.com/audio");
    viewAt(1)->Navigated("https://vk.com/audio");
    test::PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(viewAt(1)->styleSheet, sheet);
}

// A restore must not rewrite history.jso: 2.5 s after LoadTabs the file still holds exactly the
// written text. A close must reach the file within 4 s, without waiting for exit, leaving b among
// the tabs and a in the trash.
TEST_F(TabsFixture, ARestoreRewritesNothingAndAClosedTabReachesTheFileSoon) {
    using namespace std::chrono_literals;
    tm.reset();
    const std::string path = userDir + "/history.jso";
    const std::string text = "{ \"tabs\": [ {\"title\": \"A\", \"url\": \"http://a/\"},"
                             " {\"title\": \"B\", \"url\": \"http://b/\"} ], \"trash\": [] }";
    test::WriteFile(path, text);
    Make();
    tm->LoadTabs(false);
    ASSERT_EQ(strip.Count(), 2);
    test::PumpFor(2500ms);
    EXPECT_EQ(test::ReadFile(path), text) << "the restore wrote its half-loaded tabs";

    ASSERT_TRUE(Close(0));
    ASSERT_TRUE(test::PumpUntil([&] { return test::ReadFile(path) != text; }, 4s))
        << "the closed tab waited for the exit";
    TZrvHistory h(path, 10);
    ASSERT_EQ(h.countTab(), 1);
    EXPECT_EQ(h.getTab(0).url, "http://b/");
    ASSERT_EQ(h.countTrash(), 1);
    EXPECT_EQ(h.getTrash(0).url, "http://a/");
}

// Addresses given at start open after any saved tabs, and no new-tab page is added. Safe mode
// skips the saved tabs but still opens the addresses. The last address is active in every case.
TEST_F(TabsFixture, CommandLineAddressesOpenAfterTheSavedTabs) {
    struct Case {
        const char* saved; // history.jso, or nullptr for none
        bool safemode;
        std::vector<std::string> expect; // the strip's addresses; "" for the new-tab page
    } cases[] = {
        {R"({"tabs":[{"url":"http://a/"}]})", false, {"http://a/", "http://c/", "http://d/"}},
        {nullptr, false, {"http://c/", "http://d/"}},
        {R"({"tabs":[{"url":"http://a/"}]})", true, {"http://c/", "http://d/"}},
    };
    for (const auto& c : cases) {
        tm.reset();
        strip.Clear();
        std::filesystem::remove(userDir + "/history.jso");
        if (c.saved) test::WriteFile(userDir + "/history.jso", c.saved);
        Make();
        tm->LoadTabs(c.safemode, {"http://c/", "http://d/"});
        std::vector<std::string> got;
        for (int i = 0; i < strip.Count(); ++i)
            got.push_back(urlAt(i));
        EXPECT_EQ(got, c.expect) << (c.saved ? c.saved : "none") << " safemode=" << c.safemode;
        EXPECT_EQ(strip.ActiveIndex(), strip.Count() - 1) << "the last address is shown";
    }
    // A later start hands over more.
    tm->OpenUrls({"http://e/"});
    EXPECT_EQ(urlAt(strip.ActiveIndex()), "http://e/");
}

// Showing a notification only hands title, body and click action to onNotification. Running an
// action selects its tab and passes the notification id to that page. Once the tab is in the
// trash, its action changes nothing and a's list stays as it was.
TEST_F(TabsFixture, ANotificationClickSelectsItsTabAndTellsThePageUnlessTheTabIsGone) {
    tm->AddBrowserTab("http://a/");
    tm->AddBrowserTab("http://b/");
    tm->AddBrowserTab("http://c/"); // active
    std::vector<std::function<void()>> clicks;
    std::vector<std::string> texts;
    tm->onNotification = [&](TZrvTabManager*, const std::string& title, const std::string& body,
                             std::function<void()> click) {
        texts.push_back(title + "|" + body);
        clicks.push_back(std::move(click));
    };
    test::FakeView* a = viewAt(0);
    a->onNotification(a, TWebNotification{7, "Новое сообщение", "Привет"});
    test::FakeView* b = viewAt(1);
    b->onNotification(b, TWebNotification{9, "Ответ", ""});
    ASSERT_EQ(2u, clicks.size());
    EXPECT_EQ("Новое сообщение|Привет", texts[0]);
    EXPECT_EQ(2, strip.ActiveIndex()) << "showing a notification changes nothing";

    clicks[0]();
    EXPECT_EQ(0, strip.ActiveIndex());
    EXPECT_EQ(navbar.url, "http://a/");
    EXPECT_EQ(std::vector<uint64_t>{7}, a->clickedNotes);

    ASSERT_TRUE(Close(1)); // b's tab goes to the trash
    clicks[1]();
    EXPECT_EQ(0, strip.ActiveIndex());
    EXPECT_EQ(std::vector<uint64_t>{7}, a->clickedNotes);
}

// The fast-dial page matches the icon to its bookmarks by the page's address:
// the address the view reports, whatever the user has typed meanwhile.
TEST_F(TabsFixture, APagesIconIsStoredUnderTheAddressItWasSentFor) {
    // The tab is asked to open one address and then reports a redirected one, and both icons are
    // stored under the redirected address. A null href gives the site's /favicon.ico, and a
    // relative href is resolved against the origin. Typing in the field between the two sends does
    // not change the key.
    tm->AddNewTab(); // the fast-dial page is there
    tm->NewTabOpenUrl("http://a.example/");
    viewAt(0)->Navigated("https://a.example/home"); // the site redirected
    auto sendIcon = [&](const char* href) {
        TProcessMessage m(msg::kFavicon);
        m.SetString(0, "https");
        m.SetString(1, "a.example");
        if (href)
            m.SetString(2, href);
        else
            m.SetNull(2);
        viewAt(0)->PageSends(m, "https://a.example");
    };
    sendIcon(nullptr);
    tm->NavUrlChange("half-typed");
    sendIcon("/i.png");
    using Stored = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(pages.favicons, (Stored{{"https://a.example/home", "https://a.example/favicon.ico"},
                                      {"https://a.example/home", "https://a.example/i.png"}}));
}
