// Trash menu: built from the real history store, newest first, shortened titles, reopen and clear
// requests.
#include "browser/trash_menu.h"

#include <gtest/gtest.h>

#include "browser/trash_menu_view.h"
#include "browser/widget_shot.h"

using namespace zrv;

namespace {

// A history store in a private folder with tabs closed in the given order.
struct TrashFixture {
    // TempHome gives each fixture its own folder, so the history file starts empty and is not
    // shared between tests.
    test::TempHome home;
    TZrvHistory history{home.file("history.jso"), 10};
    std::vector<int> recovered;
    int clears = 0;

    // The new tab is appended, so the last index is the one just added; closing tabs one after
    // another fills the trash in call order, oldest first.
    void Close(const std::string& title, const std::string& url) {
        history.addTab({title, url, "", false});
        history.moveToTrash(history.countTab() - 1);
    }
    void Attach(TTrashMenuModel& menu) {
        menu.history = &history;
        // The index handed over is the entry's place in the store, oldest first, not its menu row:
        // in the popup test, row 1 is the first tab closed, so 0 arrives.
        menu.onTrashRecover = [this](TTrashMenuModel*, int i) {
            recovered.push_back(i);
            // What the tab manager does with it.
            history.moveFromTrash(i);
        };
        // Emptying the store here is what lets a later UpdateList show the empty-trash notice
        // again.
        menu.onTrashClear = [this](TTrashMenuModel*) {
            ++clears;
            history.clearTrash();
        };
    }
};

// Gathers captions in menu order so a whole menu can be compared in one expectation.
std::vector<std::string> Captions(const TTrashMenuModel& m) {
    std::vector<std::string> out;
    for (const TTrashMenuItem& i : m.Items())
        out.push_back(i.caption);
    return out;
}

TEST(TrashMenu, EmptyTrashShowsOnlyADisabledNotice) {
    TrashFixture f;
    TTrashMenuModel menu;
    // With no history attached, UpdateList still builds the single notice and does not dereference
    // a store.
    menu.UpdateList(); // no store yet
    EXPECT_EQ(std::vector<std::string>{"Корзина пуста"}, Captions(menu));
    f.Attach(menu);
    menu.UpdateList();
    ASSERT_EQ(1u, menu.Items().size());
    EXPECT_FALSE(menu.Items()[0].enabled);
    // Clicking the disabled notice must reach neither callback.
    menu.ItemClicked(0);
    EXPECT_TRUE(f.recovered.empty());
    EXPECT_EQ(0, f.clears);
}

TEST(TrashMenu, NewestFirstAndReopeningTakesTheRightEntry) {
    TrashFixture f;
    f.Close("A", "http://a/");
    f.Close("B", "http://b/");
    f.Close("C", "http://c/");
    TTrashMenuModel menu;
    f.Attach(menu);
    menu.UpdateList();
    // The trash holds A, B, C in closing order, so the menu reverses it, then adds a "-" separator
    // and the clear item; each entry's hint is its URL.
    EXPECT_EQ((std::vector<std::string>{"C", "B", "A", "-", "Очистить корзину"}), Captions(menu));
    EXPECT_EQ("http://b/", menu.Items()[1].hint);

    // B is index 1 both as a row and in the store, and once reopened it becomes the last open tab.
    menu.ItemClicked(1);
    EXPECT_EQ(std::vector<int>{1}, f.recovered);
    EXPECT_EQ("B", f.history.getTab(f.history.countTab() - 1).title);
    // The menu does not follow the store on its own; without UpdateList it would still list B.
    menu.UpdateList();
    EXPECT_EQ((std::vector<std::string>{"C", "A", "-", "Очистить корзину"}), Captions(menu));

    // After the rebuild the rows are C, A, separator, clear, so index 2 is the separator and index
    // 3 clears.
    menu.ItemClicked(2); // the separator
    EXPECT_EQ(1u, f.recovered.size());
    menu.ItemClicked(3);
    EXPECT_EQ(1, f.clears);
    EXPECT_EQ(0, f.history.countTrash());
    // A click on a menu built before the trash was emptied reopens nothing.
    menu.ItemClicked(0);
    EXPECT_EQ(1u, f.recovered.size());
}

TEST(TrashMenu, TitlesAreShortenedByCharacters) {
    struct Case {
        std::string in, out;
    };
    // Fifty characters stay whole, and longer titles become 47 characters plus "..." (50 in
    // total). "я" takes two bytes in UTF-8, so 60 of them give 47 "я" and not 47 bytes. Forty-nine
    // x plus a four-byte emoji is 50 characters but 53 bytes, and it is kept.
    const std::string a50(50, 'a'), a47(47, 'a');
    std::string ya60, ya47;
    for (int i = 0; i < 60; ++i)
        ya60 += "я";
    for (int i = 0; i < 47; ++i)
        ya47 += "я";
    for (const Case& c :
         {Case{"", ""}, Case{a50, a50}, Case{a50 + "b", a47 + "..."}, Case{ya60, ya47 + "..."},
          Case{std::string(49, 'x') + "😀", std::string(49, 'x') + "😀"}}) {
        EXPECT_EQ(c.out, ShortenTitle(c.in)) << c.in;
    }
}

TEST(TrashPopupView, MenuItemsCarryCaptionsHintsAndClicks) {
    // Skips the test when no display can be opened.
    ZRV_NEED_DISPLAY();
    TrashFixture f;
    TTrashPopup menu;
    f.Attach(menu);
    menu.UpdateList();
    ASSERT_EQ(1u, menu.get_children().size());
    EXPECT_FALSE(menu.get_children()[0]->get_sensitive());
    // The clear item exists only while the trash has entries.
    EXPECT_EQ(nullptr, menu.miClear);

    f.Close("ВКонтакте", "http://vk.com/");
    // Closed last, so it is listed first, and its 60 characters show as 47 plus "...".
    f.Close(std::string(60, 'T'), "http://long/");
    Gtk::Window win;
    Gtk::Button button("Корзина");
    win.set_default_size(500, 300);
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
    box.pack_start(button, Gtk::PACK_SHRINK);
    win.add(box);
    win.show_all();
    // The button needs a realised window before PressEvent can take it.
    test::Settle();
    GdkEvent* press = test::PressEvent(button);
    // The caller keeps ownership of the event, so it is freed right after the popup is shown.
    menu.PopupUnder(button, press);
    gdk_event_free(press);
    const auto items = menu.get_children();
    // Two entries, the separator and the clear item.
    ASSERT_EQ(4u, items.size());
    auto* first = dynamic_cast<Gtk::MenuItem*>(items[0]);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(std::string(47, 'T') + "...", first->get_label());
    EXPECT_EQ("http://long/", first->get_tooltip_text());
    EXPECT_NE(nullptr, menu.miSepr);
    ASSERT_NE(nullptr, menu.miClear);
    // Saves a picture only when ZRV_SHOTS names a folder.
    test::ScreenShot("trash_menu", 500, 300);

    dynamic_cast<Gtk::MenuItem*>(items[1])->activate();
    EXPECT_EQ(std::vector<int>{0}, f.recovered);
    // Rebuilding after popdown refreshes miClear for the one entry that is left.
    menu.popdown();
    menu.UpdateList();
    menu.miClear->activate();
    EXPECT_EQ(1, f.clears);
}

} // namespace
