// The main menu under the menu button: commands, the tools submenu and the skin submenu.
#pragma once

#include <gtkmm.h>

#include "ui/main_menu.h"

namespace zrv {

class TZrvSkins;

// The command items are public: the main window connects their activate
// signals to its commands.
class TMainMenuPopup : public Gtk::Menu, public TMainMenuModel {
public:
    TMainMenuPopup();

    Gtk::MenuItem *miNewTab, *miThemes, *miTools, *miConfig, *miAbout, *miExit;
    Gtk::MenuItem *miClearCache, *miClearCookies, *miVKBGClear, *miShowSource;

    // A new top-level item, or one under `mi`.
    Gtk::MenuItem* InitMI(const std::string& capt);
    Gtk::MenuItem* InitMI2(Gtk::MenuItem* mi, const std::string& capt);
    // Rebuilds the skin submenu from the skinning component.
    void LoadSkins(const TZrvSkins& skins);
    using TMainMenuModel::LoadSkins;
    // Opens the menu under `button`, left edges aligned; `trigger` is the
    // click (the toolkit's current event when null).
    void PopupUnder(Gtk::Widget& button, const GdkEvent* trigger = nullptr);

    Gtk::Menu& SkinMenu() { return themes_; }

protected:
    void SkinsRebuilt() override;

private:
    Gtk::Menu themes_, tools_;
    bool building_ = false; // checking an item while building is no choice
};

} // namespace zrv
