// The trash menu's widgets, rebuilt from the model before each showing.
#include "browser/trash_menu_view.h"

#include "core/log.h"

namespace zrv {

TTrashPopup::TTrashPopup() {
    set_name("zrv-trash-menu");
    // Building the items once here gives the menu content before the first PopupUnder.
    UpdateList();
}

Gtk::MenuItem* TTrashPopup::InitMI(const std::string& caption) {
    // Gtk::manage hands the item to the menu on append, so no one deletes it by hand.
    auto* mi = Gtk::manage(new Gtk::MenuItem(caption));
    append(*mi);
    return mi;
}

void TTrashPopup::Rebuilt() {
    // Removing a managed item from the menu destroys it.
    for (Gtk::Widget* w : get_children())
        remove(*w);
    // The old separator and clear item were destroyed with the rest, so these must not keep
    // pointing at them.
    miSepr = nullptr;
    miClear = nullptr;
    // p counts every item, separators included, so it matches the position ItemClicked expects;
    // separators get no handler.
    int p = 0;
    for (const TTrashMenuItem& item : Items()) {
        if (item.kind == TTrashMenuItem::Separator) {
            miSepr = Gtk::manage(new Gtk::SeparatorMenuItem());
            append(*miSepr);
        } else {
            Gtk::MenuItem* mi = InitMI(item.caption);
            mi->set_sensitive(item.enabled);
            if (!item.hint.empty()) mi->set_tooltip_text(item.hint);
            if (item.kind == TTrashMenuItem::Clear) miClear = mi;
            mi->signal_activate().connect([this, p] {
                try {
                    ItemClicked(p);
                } catch (...) {
                    LogInfo(ELogDomain::Browser,
                            std::string("a tab trash menu item failed: ") + CurrentExceptionText());
                }
            });
        }
        ++p;
    }
    show_all();
}

void TTrashPopup::PopupUnder(Gtk::Widget& button, const GdkEvent* trigger) {
    UpdateList();
    // gtk_get_current_event returns a copy that the caller frees; with no current event, null is
    // passed on.
    GdkEvent* current = trigger ? nullptr : gtk_get_current_event();
    popup_at_widget(&button, Gdk::GRAVITY_SOUTH_WEST, Gdk::GRAVITY_NORTH_WEST,
                    trigger ? trigger : current);
    if (current) gdk_event_free(current);
}

} // namespace zrv
