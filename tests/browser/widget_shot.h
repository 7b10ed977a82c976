// Test helpers for widgets under Xvfb: toolkit start, synthesized pointer events, screenshots.
#pragma once

#include <gtkmm.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace zrv::test {

// Starts GTK once; false when there is no display to open.
inline bool StartGtk() {
    static const bool ok = [] {
        if (!gtk_init_check(nullptr, nullptr)) return false;
        Gtk::Main::init_gtkmm_internals();
        return true;
    }();
    return ok;
}

#define ZRV_NEED_DISPLAY()                                                                         \
    do {                                                                                           \
        if (!::zrv::test::StartGtk()) GTEST_SKIP() << "no display";                                \
    } while (0)

// Lets the toolkit map, lay out and draw what is pending.
inline void Settle(int ms = 150) {
    PumpFor(std::chrono::milliseconds(ms));
    while (Gtk::Main::events_pending())
        Gtk::Main::iteration(false);
}

// Sends a pointer event straight to a realised widget, as the toolkit would.
inline bool SendButton(Gtk::Widget& w, GdkEventType type, double x, double y, guint button = 1,
                       guint state = 0) {
    GdkEvent* e = gdk_event_new(type);
    e->button.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    e->button.x = x;
    e->button.y = y;
    e->button.x_root = x; // tests move by differences only
    e->button.y_root = y;
    e->button.button = button;
    e->button.state = state;
    e->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                gdk_window_get_display(e->button.window))));
    const bool handled = gtk_widget_event(w.gobj(), e);
    gdk_event_free(e);
    return handled;
}

// A press on `w` for opening menus from tests; free with gdk_event_free.
inline GdkEvent* PressEvent(Gtk::Widget& w) {
    GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
    e->button.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    e->button.button = 1;
    e->button.time = GDK_CURRENT_TIME;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                gdk_window_get_display(e->button.window))));
    return e;
}

inline bool SendMotion(Gtk::Widget& w, double x, double y, guint state = 0) {
    GdkEvent* e = gdk_event_new(GDK_MOTION_NOTIFY);
    e->motion.window = GDK_WINDOW(g_object_ref(w.get_window()->gobj()));
    e->motion.x = x;
    e->motion.y = y;
    e->motion.x_root = x;
    e->motion.y_root = y;
    e->motion.state = state;
    e->motion.time = GDK_CURRENT_TIME;
    gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                gdk_window_get_display(e->motion.window))));
    const bool handled = gtk_widget_event(w.gobj(), e);
    gdk_event_free(e);
    return handled;
}

inline void Click(Gtk::Widget& w, double x, double y, guint button = 1) {
    SendButton(w, GDK_BUTTON_PRESS, x, y, button);
    SendButton(w, GDK_BUTTON_RELEASE, x, y, button,
               button == 1 ? GDK_BUTTON1_MASK : GDK_BUTTON2_MASK);
}

// Every markup text set in a widget tree: tooltips, and the labels that read theirs as markup.
// GTK shows nothing at all for markup it cannot parse, so tests parse each of them.
inline void CollectMarkup(GtkWidget* w, std::vector<std::string>& out) {
    if (gchar* tip = gtk_widget_get_tooltip_markup(w)) {
        out.push_back(tip);
        g_free(tip);
    }
    if (GTK_IS_LABEL(w) && gtk_label_get_use_markup(GTK_LABEL(w))) {
        // A label takes its links out before Pango reads the rest.
        GRegex* links =
            g_regex_new("</?a( [^>]*)?>", GRegexCompileFlags(0), GRegexMatchFlags(0), nullptr);
        gchar* plain = g_regex_replace(links, gtk_label_get_label(GTK_LABEL(w)), -1, 0, "",
                                       GRegexMatchFlags(0), nullptr);
        out.push_back(plain ? plain : "");
        g_free(plain);
        g_regex_unref(links);
    }
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(
            GTK_CONTAINER(w),
            [](GtkWidget* child, gpointer list) {
                CollectMarkup(child, *static_cast<std::vector<std::string>*>(list));
            },
            &out);
}

// The markup texts of a tree that do not parse, each with the parser's complaint.
inline std::vector<std::string> BadMarkup(Gtk::Widget& root) {
    std::vector<std::string> all, bad;
    CollectMarkup(root.gobj(), all);
    for (const auto& m : all) {
        GError* err = nullptr;
        if (!pango_parse_markup(m.c_str(), -1, 0, nullptr, nullptr, nullptr, &err))
            bad.push_back(m + " (" + (err ? err->message : "?") + ")");
        if (err) g_error_free(err);
    }
    return bad;
}

// Saves the screen area of a toplevel window as <ZRV_SHOTS>/<name>.png when
// the variable names a folder; the pictures are for a person to look at.
inline void Shot(Gtk::Window& win, const std::string& name) {
    const char* dir = std::getenv("ZRV_SHOTS");
    if (!dir || !*dir) return;
    Settle(300);
    int x = 0, y = 0;
    win.get_window()->get_origin(x, y);
    auto root = Gdk::Window::get_default_root_window();
    const int w = win.get_allocated_width(), h = win.get_allocated_height();
    if (auto pic = Gdk::Pixbuf::create(root, x, y, w, h))
        pic->save(std::string(dir) + "/" + name + ".png", "png");
}

// The same for the whole screen (menus and tooltips are windows of their own).
inline void ScreenShot(const std::string& name, int w = 900, int h = 500) {
    const char* dir = std::getenv("ZRV_SHOTS");
    if (!dir || !*dir) return;
    Settle(300);
    if (auto pic = Gdk::Pixbuf::create(Gdk::Window::get_default_root_window(), 0, 0, w, h))
        pic->save(std::string(dir) + "/" + name + ".png", "png");
}

} // namespace zrv::test
