// Navigation bar: address or search, button states, the events of clicks and Enter, first-click
// selection.
#include "browser/navbar.h"

#include <gtest/gtest.h>

#include "browser/navbar_view.h"
#include "browser/tab_strip_view.h"
#include "browser/widget_shot.h"

using namespace zrv;

namespace {

// Records every event of a bar as text.
struct Recorder {
    std::vector<std::string> log;
    // Attach replaces all five handlers on the bar, so a later Attach on the same bar would cut
    // this recorder off. The names array assumes the button values run back, forward, stop,
    // refresh from zero.
    void Attach(TNavbarModel& bar) {
        bar.onUrlChange = [this](TNavbarModel*, const std::string& u) {
            log.push_back("edit " + u);
        };
        bar.onGoUrl = [this](TNavbarModel*, const std::string& u) { log.push_back("url " + u); };
        bar.onGoSearch = [this](TNavbarModel*, const std::string& s) {
            log.push_back("search " + s);
        };
        bar.onNavigate = [this](TNavbarModel*, TNavButtons b) {
            const char* names[] = {"back", "forward", "stop", "refresh"};
            log.push_back(names[b]);
        };
        bar.onAddBookmark = [this](TNavbarModel*) { log.push_back("star"); };
    }
};

// Each row pairs the typed text with the expected kind and trimmed text. Blanks, tab and newline
// included, are cut from both ends. A single word with a dot is an address, and a scheme makes
// even localhost an address. A bare word, anything with an inner space, and text whose "://" is no
// scheme all go as searches. Empty text gives None.
TEST(Navbar, GoTellsAddressesFromSearches) {
    struct Case {
        const char* typed;
        TGoRequest::Kind kind;
        const char* text;
    };
    for (const Case& c : {
             Case{"vk.com", TGoRequest::Url, "vk.com"},
             Case{"  vk.com  ", TGoRequest::Url, "vk.com"},
             Case{"http://vk.com/audio?x=1", TGoRequest::Url, "http://vk.com/audio?x=1"},
             Case{"музыка", TGoRequest::Search, "музыка"},
             Case{"localhost", TGoRequest::Search, "localhost"},
             Case{"http://localhost:8080/", TGoRequest::Url, "http://localhost:8080/"},
             Case{"что такое ://", TGoRequest::Search, "что такое ://"},
             Case{"two words", TGoRequest::Search, "two words"},
             Case{"vk.com music", TGoRequest::Search, "vk.com music"},
             Case{"\t1.5 кг\n", TGoRequest::Search, "1.5 кг"},
             Case{"", TGoRequest::None, ""},
         }) {
        SCOPED_TRACE(c.typed);
        const TGoRequest r = ClassifyGo(c.typed);
        EXPECT_EQ(c.kind, r.kind);
        EXPECT_EQ(c.text, r.text);
    }
}

// Go first sees the edit from TextEdited. It then writes the trimmed text back into the field,
// which raises a second edit, and only then raises its one url request.
TEST(Navbar, GoWritesTheTrimmedTextBackAndRaisesOneRequest) {
    TNavbarModel bar;
    Recorder rec;
    rec.Attach(bar);
    bar.TextEdited("  vk.com ");
    bar.Go();
    EXPECT_EQ((std::vector<std::string>{"edit   vk.com ", "edit vk.com", "url vk.com"}), rec.log);
    EXPECT_EQ("vk.com", bar.Text());
    rec.log.clear();
    // An empty field gets its edit event from TextEdited, but Go raises nothing at all.
    bar.TextEdited("");
    bar.Go();
    EXPECT_EQ((std::vector<std::string>{"edit "}), rec.log) << "Enter in an empty field";
    rec.log.clear();
    // A field of blanks is not empty: it goes as an (empty) search.
    bar.TextEdited("   ");
    bar.Go();
    EXPECT_EQ("search ", rec.log.back());
    // setUrl changes the field without any event, so the last entry is still the search.
    bar.setUrl("http://vk.com/");
    EXPECT_EQ("search ", rec.log.back()) << "setUrl raises nothing";
}

TEST(Navbar, ButtonsFollowTheBrowserState) {
    TNavbarModel bar;
    Recorder rec;
    rec.Attach(bar);
    // A fresh bar starts with both history buttons off.
    EXPECT_FALSE(bar.BackEnabled());
    EXPECT_FALSE(bar.ForwardEnabled());

    // As the checks read it, the flags are back, forward, loading and a fourth that enables the
    // page buttons. While loading, Refresh shows the stop image.
    bar.setBrowserStatus(true, false, true, true);
    EXPECT_TRUE(bar.BackEnabled());
    EXPECT_FALSE(bar.ForwardEnabled());
    EXPECT_EQ(niStop, bar.RefreshImage());
    // The click on the disabled Forward logs nothing, and Refresh clicked while loading reports
    // stop.
    bar.BackClick();
    bar.ForwardClick(); // disabled: nothing
    bar.RefreshClick();
    // Once loading ends, the image is back to refresh and the same button reports refresh.
    bar.setBrowserStatus(true, true, false, true);
    EXPECT_EQ(niRefresh, bar.RefreshImage());
    bar.ForwardClick();
    bar.RefreshClick();
    EXPECT_EQ((std::vector<std::string>{"back", "stop", "forward", "refresh"}), rec.log);

    // The new-tab page: everything off, even while "loading".
    bar.setBrowserStatus(false, false, true, false);
    // The second flag says the page is bookmarked, yet the disabled star stays empty. Clicks on
    // the disabled refresh and star log nothing.
    bar.setBookmarkStatus(false, true);
    EXPECT_FALSE(bar.RefreshEnabled());
    EXPECT_EQ(niRefresh, bar.RefreshImage());
    EXPECT_FALSE(bar.StarEnabled());
    EXPECT_EQ(niStarEmpty, bar.StarImage());
    rec.log.clear();
    bar.RefreshClick();
    bar.StarClick();
    EXPECT_TRUE(rec.log.empty());

    // Enabled and bookmarked, the star is filled and its click raises one add-bookmark event.
    bar.setBookmarkStatus(true, true);
    EXPECT_EQ(niStarFilled, bar.StarImage());
    bar.StarClick();
    EXPECT_EQ(std::vector<std::string>{"star"}, rec.log);
}

// FieldClicked is true only for the first click after the pointer comes back, the click that
// selects the whole address. PointerLeftBar arms it again, and a fresh bar starts armed.
TEST(Navbar, OnlyTheFirstClickAfterComingBackSelectsAll) {
    TNavbarModel bar;
    EXPECT_TRUE(bar.FieldClicked());
    EXPECT_FALSE(bar.FieldClicked());
    bar.PointerLeftBar();
    EXPECT_TRUE(bar.FieldClicked());
}

TEST(Navbar, ZoomAndProgressShowOnlyWhenThereIsSomethingToSay) {
    TNavbarModel bar;
    // Zoom text is empty at 1.0. Otherwise it is the percentage with a space before the sign, so
    // 1.25 gives "125 %".
    EXPECT_EQ("", bar.ZoomText());
    bar.setZoom(1.25);
    EXPECT_EQ("125 %", bar.ZoomText());
    bar.setZoom(1.0);
    EXPECT_EQ("", bar.ZoomText());

    EXPECT_FALSE(bar.ProgressVisible());
    // A loading bar at progress 0 is still visible with a value above zero. Reaching 1.0 with
    // loading off hides it.
    bar.setProgress(0, true);
    EXPECT_TRUE(bar.ProgressVisible());
    EXPECT_GT(bar.Progress(), 0) << "a load that has just begun shows";
    bar.setProgress(0.6, true);
    EXPECT_DOUBLE_EQ(0.6, bar.Progress());
    bar.setProgress(1.0, false);
    EXPECT_FALSE(bar.ProgressVisible());
}

TEST(NavbarView, WidgetsShowTheStateAndForwardUserActions) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    Gtk::Window win;
    win.set_default_size(900, TNavbar::kHeight);
    TNavbar bar;
    win.add(bar);
    win.show_all();
    test::Settle();
    // Attaching after the window is shown keeps the log to the events this test causes.
    Recorder rec;
    rec.Attach(bar);

    // The widgets' sensitivity mirrors the model's button state.
    EXPECT_FALSE(bar.sSB_Back.get_sensitive());
    bar.setBrowserStatus(true, false, true, true);
    bar.setBookmarkStatus(true, false);
    EXPECT_TRUE(bar.sSB_Back.get_sensitive());
    EXPECT_FALSE(bar.sSB_Forward.get_sensitive());
    // Refresh is clicked while loading, so it logs stop before back.
    bar.sSB_Refresh.clicked();
    bar.sSB_Back.clicked();

    bar.edURL.set_text(" vk.com/audio ");
    // activate stands for Enter. The field ends up holding the trimmed address, and the log gets
    // both edits and the url, as in the model test.
    bar.edURL.activate();
    EXPECT_EQ("vk.com/audio", bar.edURL.get_text());
    bar.edURL.set_text("песни 2013");
    // The Go button sends text with an inner space as a search.
    bar.btnGO.clicked();
    bar.sSB_Favorites.clicked();
    EXPECT_EQ((std::vector<std::string>{"stop", "back", "edit  vk.com/audio ", "edit vk.com/audio",
                                        "url vk.com/audio", "edit песни 2013", "search песни 2013",
                                        "star"}),
              rec.log);

    bar.setUrl("http://vk.com/");
    EXPECT_EQ("http://vk.com/", bar.edURL.get_text());
    // The last entry is the star click. Reading the one before it shows setUrl appended nothing
    // after the star.
    EXPECT_EQ("search песни 2013", rec.log[rec.log.size() - 2]) << "setUrl raises no edit";

    // The first click selects the whole address; the next one does not.
    test::Settle();
    test::Click(bar.edURL, 30, 10);
    int from = 0, to = 0;
    EXPECT_TRUE(bar.edURL.get_selection_bounds(from, to));
    EXPECT_EQ(14, to - from);
    EXPECT_FALSE(bar.FirstClick);
    // At 1.1 the label shows "110 %". The label and the progress line are mapped only while they
    // have something to show.
    bar.setZoom(1.1);
    bar.setProgress(0.4, true);
    test::Settle();
    EXPECT_TRUE(bar.zoomLabel.get_mapped());
    EXPECT_EQ("110 %", bar.zoomLabel.get_text());
    EXPECT_TRUE(bar.progress.get_mapped());
    EXPECT_LE(bar.progress.get_allocated_height(), 6) << "a thin line, not a widget row";
    test::Shot(win, "navbar_loading");
    bar.setZoom(1.0);
    bar.setProgress(1.0, false);
    test::Settle();
    EXPECT_FALSE(bar.zoomLabel.get_mapped());
    EXPECT_FALSE(bar.progress.get_mapped());
    // The new-tab state: every button off and an empty address, shot for comparison.
    bar.setBrowserStatus(false, false, false, false);
    bar.setBookmarkStatus(false, false);
    bar.setUrl("");
    test::Shot(win, "navbar_newtab");
}

} // namespace

namespace {

// The bar and the tab strip together under each shipped style sheet, for a
// person to look at; fails only when a sheet does not load.
TEST(NavbarView, UnderEachSkin) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    // Each sheet is added for the screen at application priority and removed at the end of its
    // pass, so the next skin is not drawn over the previous one's rules.
    for (const char* skin : {"Graphite", "Mint"}) {
        auto css = Gtk::CssProvider::create();
        ASSERT_NO_THROW(
            css->load_from_path(std::string(ZRV_SOURCE_DIR) + "/data/skins/" + skin + ".css"));
        auto screen = Gdk::Screen::get_default();
        Gtk::StyleContext::add_provider_for_screen(screen, css,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        Gtk::Window win;
        win.set_default_size(900, 120);
        Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
        TTabStripView strip;
        TNavbar bar;
        for (const char* t : {"Новая страница", "ВКонтакте", "Моя музыка"})
            strip.AddTab(t);
        // Tabs 0, 1 and 2 get image indexes 1, 5 and 0, so the shot shows three different icons.
        strip.onGetImageIndex = [](TTabStrip*, int i) { return i == 0 ? 1 : i == 1 ? 5 : 0; };
        box.pack_start(strip, Gtk::PACK_SHRINK);
        box.pack_start(bar, Gtk::PACK_SHRINK);
        Gtk::Label page("Страница");
        box.pack_start(page, Gtk::PACK_EXPAND_WIDGET);
        win.add(box);
        bar.setBrowserStatus(true, false, false, true);
        bar.setUrl("http://vk.com/audio");
        win.show_all();
        test::Shot(win, std::string("skin_") + skin);
        Gtk::StyleContext::remove_provider_for_screen(screen, css);
    }
}

} // namespace
