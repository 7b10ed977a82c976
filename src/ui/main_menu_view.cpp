// The main menu's widgets: fixed items built once, the skin submenu rebuilt on every skin change.
#include "ui/main_menu_view.h"

#include "core/log.h"
#include "ui/skins_view.h"

namespace zrv {

TMainMenuPopup::TMainMenuPopup() {
    set_name("zrv-main-menu");
    miNewTab = InitMI(kMiNewTab);
    append(*Gtk::manage(new Gtk::SeparatorMenuItem()));
    miThemes = InitMI(kMiThemes);
    miThemes->set_submenu(themes_);
    miTools = InitMI(kMiTools);
    miTools->set_submenu(tools_);
    miClearCache = InitMI2(miTools, kMiClearCache);
    miClearCookies = InitMI2(miTools, kMiClearCookies);
    miVKBGClear = InitMI2(miTools, kMiVKBGClear);
    miShowSource = InitMI2(miTools, kMiShowSource);
    miConfig = InitMI(kMiConfig);
    append(*Gtk::manage(new Gtk::SeparatorMenuItem()));
    miAbout = InitMI(kMiAbout);
    miExit = InitMI(kMiExit);
    show_all();
}

Gtk::MenuItem* TMainMenuPopup::InitMI(const std::string& capt) {
    auto* mi = Gtk::manage(new Gtk::MenuItem(capt));
    append(*mi);
    return mi;
}

Gtk::MenuItem* TMainMenuPopup::InitMI2(Gtk::MenuItem* mi, const std::string& capt) {
    auto* sub = Gtk::manage(new Gtk::MenuItem(capt));
    if (Gtk::Menu* menu = mi->get_submenu()) menu->append(*sub);
    return sub;
}

void TMainMenuPopup::LoadSkins(const TZrvSkins& skins) {
    LoadSkins(skins.SkinNames(), skins.SkinName());
}

void TMainMenuPopup::SkinsRebuilt() {
    building_ = true;
    for (Gtk::Widget* w : themes_.get_children())
        themes_.remove(*w);
    // Check items drawn as radio items: unlike a radio group they can show
    // no mark at all when the current skin is not in the list.
    int position = 0;
    for (const TSkinMenuEntry& e : SkinEntries()) {
        auto* mi = Gtk::manage(new Gtk::CheckMenuItem(e.name));
        mi->set_draw_as_radio(true);
        mi->set_active(e.checked);
        // Columns: attach places the item in its cell of the menu's grid.
        themes_.attach(*mi, e.column, e.column + 1, e.row, e.row + 1);
        mi->signal_activate().connect([this, mi, position] {
            if (building_) return;
            // The toolkit toggled the mark; the rebuild after the switch sets it right.
            building_ = true;
            mi->set_active(!mi->get_active());
            building_ = false;
            try {
                SkinClicked(position);
            } catch (...) {
                LogInfo(ELogDomain::App,
                        std::string("Skin switch failed: ") + CurrentExceptionText());
            }
        });
        ++position;
    }
    themes_.show_all();
    building_ = false;
}

void TMainMenuPopup::PopupUnder(Gtk::Widget& button, const GdkEvent* trigger) {
    UpdateList();
    GdkEvent* current = trigger ? nullptr : gtk_get_current_event();
    popup_at_widget(&button, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST,
                    trigger ? trigger : current);
    if (current) gdk_event_free(current);
}

} // namespace zrv
