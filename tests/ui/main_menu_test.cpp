// Main menu: the fixed layout with its Russian captions, the skin submenu in columns, the skin
// choice.
#include "ui/main_menu.h"

#include <gtest/gtest.h>

#include "browser/widget_shot.h"
#include "ui/main_menu_view.h"
#include "ui/skins_view.h"

using namespace zrv;

namespace {

// The labels are "Skin 0" to "Skin n-1"; the five-character prefix is what the label parsing
// further down strips off.
std::vector<std::string> Names(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back("Skin " + std::to_string(i));
    return v;
}

TEST(MainMenu, SkinsFillColumnsOfTwentyAndOnlyTheCurrentIsChecked) {
    TMainMenuModel m;
    m.LoadSkins(Names(45), "Skin 20");
    // A second load replaces the entries instead of appending to them, so the count stays at 45.
    m.LoadSkins(Names(45), "Skin 20"); // twice in a row: still one entry per skin
    ASSERT_EQ(45u, m.SkinEntries().size());
    struct Case {
        int i, column, row;
    };
    // An entry's column is i / 20 and its row is i % 20; for example, 44 gives column 2 and row 4,
    // so 45 skins fill two full columns and five rows of a third.
    for (const Case& c : {Case{0, 0, 0}, Case{19, 0, 19}, Case{20, 1, 0}, Case{39, 1, 19},
                          Case{40, 2, 0}, Case{44, 2, 4}}) {
        EXPECT_EQ(c.column, m.SkinEntries()[size_t(c.i)].column) << c.i;
        EXPECT_EQ(c.row, m.SkinEntries()[size_t(c.i)].row) << c.i;
    }
    int checked = 0;
    for (const TSkinMenuEntry& e : m.SkinEntries())
        checked += e.checked;
    EXPECT_EQ(1, checked);
    EXPECT_TRUE(m.SkinEntries()[20].checked);
    // Exact names only.
    m.LoadSkins({"Mint", "mint"}, "mint");
    EXPECT_FALSE(m.SkinEntries()[0].checked);
    EXPECT_TRUE(m.SkinEntries()[1].checked);
}

TEST(MainMenu, ChoosingASkinReportsItsName) {
    TMainMenuModel m;
    std::vector<std::string> chosen;
    m.onSkinChange = [&](TMainMenuModel* sender, const std::string& skin) {
        chosen.push_back(skin);
        // The main window switches and rebuilds the list from inside the event.
        sender->LoadSkins({"Other"}, skin);
    };
    m.LoadSkins({"A", "B", "C"}, "A");
    m.SkinClicked(2);
    // An index past the end and a negative index both report nothing.
    m.SkinClicked(5); // no such item
    m.SkinClicked(-1);
    EXPECT_EQ(std::vector<std::string>{"C"}, chosen);
}

std::string Label(Gtk::Widget* w) {
    // Widgets that are not menu items read as "?".
    auto* mi = dynamic_cast<Gtk::MenuItem*>(w);
    if (!mi) return "?";
    // A SeparatorMenuItem is also a MenuItem, so it has to be caught here, before get_label, to
    // read as "-".
    if (dynamic_cast<Gtk::SeparatorMenuItem*>(w)) return "-";
    return mi->get_label();
}

TEST(MainMenuView, LayoutCaptionsAndSkinSubmenu) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    TMainMenuPopup menu;
    std::vector<std::string> top;
    for (Gtk::Widget* w : menu.get_children())
        top.push_back(Label(w));
    // The expected top-level order, with separators written as "-".
    EXPECT_EQ((std::vector<std::string>{"Новая страница", "-", "Оформление", "Инструменты",
                                        "Настройки...", "-", "О программе...", "Выход"}),
              top);
    std::vector<std::string> tools;
    for (Gtk::Widget* w : menu.miTools->get_submenu()->get_children())
        tools.push_back(Label(w));
    EXPECT_EQ((std::vector<std::string>{"Очистка кэша браузера", "Очистка Cookies", "Убрать фон VK",
                                        "Показать исходный код"}),
              tools);

    std::vector<std::string> chosen;
    menu.onSkinChange = [&](TMainMenuModel*, const std::string& s) { chosen.push_back(s); };
    menu.LoadSkins(Names(45), "Skin 41");
    // Loading twice must not double the menu items, so there are still 45 of them.
    menu.LoadSkins(Names(45), "Skin 41");
    auto items = menu.SkinMenu().get_children();
    ASSERT_EQ(45u, items.size());
    int checked = 0, maxColumn = 0;
    for (Gtk::Widget* w : items) {
        auto* mi = dynamic_cast<Gtk::CheckMenuItem*>(w);
        ASSERT_NE(nullptr, mi);
        if (mi->get_active()) {
            ++checked;
            EXPECT_EQ("Skin 41", mi->get_label());
        }
        int left = 0, topAttach = 0;
        // The skin menu lays its items out on a grid; the attach properties give each item's
        // column and row, and the trailing nullptr ends the argument list.
        gtk_container_child_get(GTK_CONTAINER(menu.SkinMenu().gobj()), w->gobj(), "left-attach",
                                &left, "top-attach", &topAttach, nullptr);
        // substr(5) strips the "Skin " prefix, so "Skin 41" gives 41, which must sit in column 2
        // and row 1.
        const int i = std::stoi(mi->get_label().substr(5));
        EXPECT_EQ(i / 20, left);
        EXPECT_EQ(i % 20, topAttach);
        maxColumn = std::max(maxColumn, left);
    }
    EXPECT_EQ(1, checked);
    EXPECT_EQ(2, maxColumn);
    // Marking the current skin while building the menu must not fire onSkinChange.
    EXPECT_TRUE(chosen.empty()) << "building the list chooses nothing";

    for (Gtk::Widget* w : items)
        if (Label(w) == "Skin 7") dynamic_cast<Gtk::MenuItem*>(w)->activate();
    EXPECT_EQ(std::vector<std::string>{"Skin 7"}, chosen);
    // The mark moves only when the main window rebuilds after the switch.
    for (Gtk::Widget* w : menu.SkinMenu().get_children()) {
        if (Label(w) == "Skin 7") {
            // Only a rebuild moves the check mark; the activation alone leaves Skin 7 unchecked.
            EXPECT_FALSE(dynamic_cast<Gtk::CheckMenuItem*>(w)->get_active());
        }
    }
}

TEST(MainMenuView, SwitchingFromTheMenuRebuildsItSafely) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    TZrvSkins skins(std::string(ZRV_SOURCE_DIR) + "/data/skins");
    TMainMenuPopup menu;
    // What the main window does: switch, and rebuild the list after the change.
    skins.onAfterChange = [&](TZrvSkins* s) { menu.LoadSkins(*s); };
    menu.onSkinChange = [&](TMainMenuModel*, const std::string& name) { skins.SetSkin(name); };
    menu.LoadSkins(skins);
    // The item is looked up again on every call, because the rebuild may replace the item widgets.
    auto find = [&](const std::string& name) -> Gtk::CheckMenuItem* {
        for (Gtk::Widget* w : menu.SkinMenu().get_children())
            if (Label(w) == name) return dynamic_cast<Gtk::CheckMenuItem*>(w);
        return nullptr;
    };
    ASSERT_NE(nullptr, find("Mint"));
    find("Mint")->activate();
    EXPECT_EQ("Mint", skins.SkinName());
    ASSERT_NE(nullptr, find("Mint"));
    EXPECT_TRUE(find("Mint")->get_active());
    EXPECT_FALSE(find("Zaror (ozuradev)")->get_active());
    // After the rebuild there is still exactly one item per skin name.
    EXPECT_EQ(skins.SkinNames().size(), menu.SkinMenu().get_children().size());
}

TEST(MainMenuView, RealSkinListAndScreenshot) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    TZrvSkins skins(std::string(ZRV_SOURCE_DIR) + "/data/skins");
    TMainMenuPopup menu;
    menu.LoadSkins(skins);
    ASSERT_GE(menu.SkinMenu().get_children().size(), 3u);
    // The built-in skin comes first in the list and is checked before any switch.
    EXPECT_EQ("Zaror (ozuradev)", Label(menu.SkinMenu().get_children()[0]));
    EXPECT_TRUE(dynamic_cast<Gtk::CheckMenuItem*>(menu.SkinMenu().get_children()[0])->get_active());

    Gtk::Window win;
    win.set_default_size(600, 420);
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
    Gtk::Button button;
    button.set_image_from_icon_name("open-menu-symbolic");
    button.set_size_request(48, 31);
    box.pack_start(button, Gtk::PACK_SHRINK);
    box.set_halign(Gtk::ALIGN_START);
    win.add(box);
    win.show_all();
    test::Settle();
    // The popup is given a real button press; the event is freed once PopupUnder has used it.
    GdkEvent* press = test::PressEvent(button);
    menu.PopupUnder(button, press);
    gdk_event_free(press);
    test::Settle();
    menu.select_item(*menu.miThemes);
    // The Themes submenu is selected and shown so that the screenshot includes the skin columns.
    menu.miThemes->get_submenu()->show_all();
    test::ScreenShot("main_menu", 600, 420);
    menu.popdown();
}

} // namespace
