// Message boxes of the windowed program.
#include "platform/desktop/gtk_desktop_view.h"

#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

namespace zrv {

void TGtkDesktop::MessageBox(const std::string& text) {
    Gtk::MessageDialog dlg(text, false, Gtk::MESSAGE_INFO, Gtk::BUTTONS_OK, true);
    dlg.set_title("Zorvi 2");
    // Over whichever of our windows has the focus.
    for (Gtk::Window* w : Gtk::Window::list_toplevels())
        if (w->is_active()) dlg.set_transient_for(*w);
    dlg.run();
}

} // namespace zrv
