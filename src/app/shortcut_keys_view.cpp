// Catches the main window's keyboard shortcuts before the focused widget sees them.
#include "app/shortcut_keys_view.h"

#include "platform/webkit/browser_engine.h"

namespace zrv {

TKeyPress KeyPressOf(const GdkEventKey* e) {
    const guint mods = e->state & gtk_accelerator_get_default_mod_mask();
    TKeyPress k;
    k.keyval = e->keyval;
    k.ctrl = mods & GDK_CONTROL_MASK;
    k.shift = mods & GDK_SHIFT_MASK;
    k.alt = mods & GDK_MOD1_MASK;
    // The key's symbol in the first layout (Latin on a Latin/Cyrillic setup).
    guint latin = 0;
    GdkKeymap* map = gdk_keymap_get_for_display(
        e->window ? gdk_window_get_display(e->window) : gdk_display_get_default());
    if (map && gdk_keymap_translate_keyboard_state(map, e->hardware_keycode,
                                                   static_cast<GdkModifierType>(e->state & GDK_SHIFT_MASK),
                                                   0, &latin, nullptr, nullptr, nullptr))
        k.latinKeyval = latin;
    return k;
}

void InstallShortcuts(Gtk::Window& window, std::function<void(TShortcut)> command) {
    // Connected before the window's own handler, which would hand the key to
    // the focused web view first.
    window.signal_key_press_event().connect(
        [&window, command = std::move(command)](GdkEventKey* e) {
            const TKeyPress key = KeyPressOf(e);
            const TShortcut s = ShortcutFor(key);
            if (s == TShortcut::None) return false;
            // A live page sees F5 first and may keep it; an F5 it leaves
            // comes back to its tab, which reloads.
            if (key.keyval == keysym::kF5 &&
                PageTakesKeys(window.get_focus() ? window.get_focus()->gobj() : nullptr))
                return false;
            command(s);
            return true;
        },
        false);
}

} // namespace zrv
