// Catches the main window's keyboard shortcuts before the focused widget (the web page) sees them.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/shortcuts.h"

namespace zrv {

// Reads a key press the way the shortcut table wants it.
TKeyPress KeyPressOf(const GdkEventKey* e);

// Runs `command` for every shortcut pressed in `window`, whichever child has
// the focus; the key then goes no further. Other keys pass on untouched.
void InstallShortcuts(Gtk::Window& window, std::function<void(TShortcut)> command);

} // namespace zrv
