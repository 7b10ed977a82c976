// The banner panel: its picture, the click that opens the banner's address, hiding.
#include "ui/adv_panel_view.h"

#include <gtest/gtest.h>

#include "browser/widget_shot.h"
#include "support/test_support.h"

namespace zrv {
namespace {

// The shipped pictures are read from the source tree.
const std::string kShipped = std::string(ZRV_SOURCE_DIR) + "/data/adv";

// Copies one shipped banner picture next to a list of our own.
std::string OneBannerList(const test::TempHome& home, const std::string& url) {
    // The picture is copied under the name music.jpg, so that the list's single entry named
    // "music" finds adv/music.jpg in the temporary home.
    test::WriteFile(home.file("adv/music.jpg"), test::ReadFile(kShipped + "/music.jpg"));
    // The address is pasted into the JSON as it stands, so it must not contain a double quote.
    test::WriteFile(home.file("adv/default.jso"), R"([{"name":"music","url":")" + url + "\"}]");
    return home.file("adv/default.jso");
}

TEST(AdvPanel, ClickOpensTheShownBannerOnlyWhenThereIsOne) {
    test::TempHome home;
    struct Case {
        const char* what;
        std::string list;
        bool next;
        std::vector<std::string> opened;
    } cases[] = {
        {"banner shown",
         OneBannerList(home, "http://zorvi.ru/music"),
         true,
         {"http://zorvi.ru/music"}},
        {"none shown yet", OneBannerList(home, "http://zorvi.ru/music"), false, {}},
        {"missing list", home.file("nothing.jso"), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The model is built straight from the list path and needs no window or display.
        TAdvPanelModel panel(c.list);
        std::vector<std::string> opened;
        panel.onOpenAdv = [&](TAdvPanelModel* s, const std::string& url) {
            EXPECT_EQ(s, &panel);
            opened.push_back(url);
        };
        // Without NextBanner no banner is current, so the click has nothing to open.
        if (c.next) panel.NextBanner();
        panel.Image1Click();
        EXPECT_EQ(opened, c.opened);
    }
}

class AdvPanelView : public ::testing::Test {
protected:
    test::TempHome home;
    // The panel and the row are handed to Gtk::manage, so they belong to the window, and the raw
    // panel pointer stays valid only while win lives.
    std::unique_ptr<Gtk::Window> win;
    TAdvPanel* panel = nullptr;
    std::vector<std::string> opened;

    // The tab area's arrangement: the panel at the left of the pages.
    void Build(const std::string& list) {
        win = std::make_unique<Gtk::Window>();
        panel = Gtk::manage(new TAdvPanel(list));
        auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
        // Packed without expand or fill, the panel keeps its own requested width and the label
        // takes the rest of the row.
        row->pack_start(*panel, false, false);
        row->pack_start(*Gtk::manage(new Gtk::Label("вкладки")), true, true);
        win->add(*row);
        win->set_default_size(700, 460);
        // Every address the panel asks to open is collected in opened for the tests to check.
        ConnectAdvPanel(*panel, [this](const std::string& url) { opened.push_back(url); });
        win->show_all();
        test::Settle();
    }
};

TEST_F(AdvPanelView, CreatedHiddenShowsTheBannerAndOpensItsAddress) {
    ZRV_NEED_DISPLAY();
    Build(OneBannerList(home, "http://zorvi.ru/music"));
    // show_all leaves the panel unmapped, so it stays hidden until its owner shows it on purpose.
    EXPECT_FALSE(panel->get_mapped()); // show_all leaves it to its owner

    panel->show();
    panel->NextBanner();
    test::Settle();
    ASSERT_TRUE(panel->Image1.get_mapped());
    auto pic = panel->Image1.get_pixbuf();
    ASSERT_TRUE(pic);
    // The shown pixbuf has exactly the panel's picture size constants.
    EXPECT_EQ(pic->get_width(), TAdvPanel::kImageWidth);
    EXPECT_EQ(pic->get_height(), TAdvPanel::kImageHeight);
    // The panel gets exactly kWidth, even though the window is wider, because the label absorbs
    // the extra space.
    EXPECT_EQ(panel->get_allocated_width(), TAdvPanel::kWidth);
    EXPECT_TRUE(panel->sLabel1.get_mapped());
    EXPECT_EQ(panel->sLabel1.get_text(), "Спонсор");
    EXPECT_EQ(panel->sSpeedButton1.get_tooltip_text(), "Скрыть панель");
    test::Shot(*win, "adv_panel_banner");

    // A right click opens nothing, so after the following left click exactly one address has been
    // recorded.
    test::Click(panel->imageBox, 100, 100, 3); // not the main button
    test::Click(panel->imageBox, 100, 100);
    EXPECT_EQ(opened, std::vector<std::string>{"http://zorvi.ru/music"});

    // The hide button unmaps the panel.
    panel->sSpeedButton1.clicked();
    test::Settle(50);
    EXPECT_FALSE(panel->get_mapped());
}

// The tab manager's report hides the panel, whichever page it is about.
TEST_F(AdvPanelView, TabManagerReportHidesThePanel) {
    ZRV_NEED_DISPLAY();
    Build(OneBannerList(home, "http://zorvi.ru/music"));
    // The report hides the panel whether its flag is true or false; the panel is shown again
    // before each round so that both values are tested.
    for (bool show : {true, false}) {
        panel->show();
        test::Settle(50);
        ASSERT_TRUE(panel->get_mapped());
        panel->ShowAdv(show);
        test::Settle(50);
        EXPECT_FALSE(panel->get_mapped()) << show;
    }
}

} // namespace
} // namespace zrv
