// The trash button's drop-down menu: recently closed tabs to reopen, and the clear command.
#pragma once

#include <gtkmm.h>

#include "browser/trash_menu.h"

namespace zrv {

class TTrashPopup : public Gtk::Menu, public TTrashMenuModel {
public:
    TTrashPopup();

    // Rebuilds the list and opens the menu under `button`, left edges aligned.
    // `trigger` is the click that opens it (the toolkit's current event when
    // null).
    void PopupUnder(Gtk::Widget& button, const GdkEvent* trigger = nullptr);
    // A new item at the end of the menu.
    Gtk::MenuItem* InitMI(const std::string& caption);

    Gtk::SeparatorMenuItem* miSepr = nullptr; // of the current build
    Gtk::MenuItem* miClear = nullptr;

protected:
    void Rebuilt() override;
};

} // namespace zrv
