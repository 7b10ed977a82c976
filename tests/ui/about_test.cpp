// About page: the version text, the panel dragged by its title row within the page, the two links.
#include "ui/about.h"

#include <gtest/gtest.h>

#include "browser/widget_shot.h"
#include "ui/about_view.h"
#include "ui/skins_view.h"

using namespace zrv;

namespace {

TEST(About, VersionText) {
    // Without an argument there is no patch suffix; a third value of 3 appends " Patch 3".
    EXPECT_EQ("Zorvi версия 2.1Beta", AboutVersionText());
    EXPECT_EQ("Zorvi версия 2.1Beta Patch 3", AboutVersionText({2, 1, 3}));
}

TEST(About, DraggedPanelStaysInsideThePage) {
    struct Case {
        // The grab sits at offset (10, 10) inside the panel, and Move gets a panel size of 585 by
        // 340.
        double x, y; // pointer after grabbing the panel at (110, 60) with the panel at (100, 50)
        int areaW, areaH;
        int wantX, wantY;
    };
    for (const Case& c : {
             // Pointer (140, 90) minus the offset gives (130, 80), which lies inside the area.
             Case{140, 90, 1000, 700, 130, 80}, // plain move
             Case{-500, 60, 1000, 700, 0, 50},  // past the left edge
             Case{2000, 2000, 1000, 700, 415, 360},
             Case{300, 300, 500, 300, 0, 0}, // page smaller than the panel
         }) {
        TAboutPanelDrag d;
        d.Begin(110, 60, 100, 50);
        int x = -1, y = -1;
        d.Move(c.x, c.y, c.areaW, c.areaH, 585, 340, x, y);
        EXPECT_EQ(c.wantX, x) << c.x;
        EXPECT_EQ(c.wantY, y) << c.y;
    }
    int x = 0, y = 0;
    // Centring: (1085 - 585) / 2 = 250 and (740 - 340) / 2 = 200.
    TAboutPanelDrag::Centre(1085, 740, 585, 340, x, y);
    EXPECT_EQ(250, x);
    EXPECT_EQ(200, y);
}

TEST(AboutView, ShowsTheVersionRaisesLinkEventsAndDrags) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    Gtk::Window win;
    win.set_default_size(900, 560);
    TFrameAbout about;
    win.add(about);
    win.show_all();
    test::Settle();
    EXPECT_EQ("Zorvi версия 2.1Beta", about.lblVersion.get_text());
    EXPECT_EQ(test::BadMarkup(win), std::vector<std::string>{}); // GTK would show nothing
    int x = 0, y = 0;
    about.PanelPosition(x, y);
    // The panel starts centred in the 900 by 560 window: (315 / 2, 220 / 2) = (157, 110).
    EXPECT_EQ((900 - 585) / 2, x);
    EXPECT_EQ((560 - 340) / 2, y);
    test::Shot(win, "about");

    std::vector<std::string> events;
    about.OnShowAuthor = [&](TFrameAbout*) { events.push_back("author"); };
    about.OnShowSite = [&](TFrameAbout*) { events.push_back("site"); };
    gboolean handled = FALSE;
    // handled must come back TRUE, so the link is consumed here instead of being opened outside.
    g_signal_emit_by_name(about.sWebLabel1.gobj(), "activate-link", "author", &handled);
    EXPECT_TRUE(handled) << "the link must not go to the desktop's browser";
    g_signal_emit_by_name(about.sWebLabel2.gobj(), "activate-link", "site", &handled);
    EXPECT_EQ((std::vector<std::string>{"author", "site"}), events);

    Gtk::EventBox& bar = about.TitleBar();
    // Press at (100, 10), then move to (60, 0) with button 1 held: the panel should shift by (-40,
    // -10).
    test::SendButton(bar, GDK_BUTTON_PRESS, 100, 10);
    test::SendMotion(bar, 60, 0, GDK_BUTTON1_MASK);
    test::SendButton(bar, GDK_BUTTON_RELEASE, 60, 0, 1, GDK_BUTTON1_MASK);
    about.PanelPosition(x, y);
    EXPECT_EQ((900 - 585) / 2 - 40, x);
    EXPECT_EQ((560 - 340) / 2 - 10, y);
    // Motion without a press moves nothing.
    test::SendMotion(bar, 0, 0);
    // Compared with the position after the drag; a motion without the button mask must leave it
    // unchanged.
    int x2 = 0, y2 = 0;
    about.PanelPosition(x2, y2);
    EXPECT_EQ(x, x2);
    EXPECT_EQ(y, y2);
}

TEST(AboutView, UnderEachSkin) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    // Runs over every skin found in the source tree's skins folder.
    TZrvSkins skins(std::string(ZRV_SOURCE_DIR) + "/data/skins");
    for (const std::string& name : skins.SkinNames()) {
        ASSERT_TRUE(skins.SetSkin(name)) << name;
        Gtk::Window win;
        win.set_default_size(700, 400);
        TFrameAbout about;
        win.add(about);
        win.show_all();
        // The shot is named after the skin name up to its first space.
        test::Shot(win, "about_" + name.substr(0, name.find(' ')));
    }
}

} // namespace
