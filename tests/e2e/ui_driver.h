// Drives the running program's windows through the accessibility bus: finds widgets, clicks, reads and types.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zrv::test {

// One private session bus for the whole test process, started on first use
// and ended at exit. The accessibility bus is started on it on demand.
class UiBus {
public:
    // Starts the bus (once) and points this process and every program it
    // starts afterwards at it, with the toolkit's accessibility bridge on.
    // Empty when the bus could not be started.
    static const std::string& Address() {
        static UiBus bus;
        return bus.address_;
    }

private:
    std::string address_;
    pid_t pid_ = 0;

    UiBus() {
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!out) return;
        char line[512];
        if (fgets(line, sizeof line, out)) address_ = Trim(line);
        if (fgets(line, sizeof line, out)) pid_ = static_cast<pid_t>(std::atol(line));
        pclose(out);
        if (address_.empty()) return;
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
        unsetenv("NO_AT_BRIDGE");
        unsetenv("AT_SPI_BUS_ADDRESS");
        unsetenv("GTK_A11Y");
        // Ask the session bus for the accessibility bus and hand its address
        // on. Without it the library reads the address a launcher of an
        // earlier test left on the display, a socket long gone.
        if (GDBusConnection* c = g_dbus_connection_new_for_address_sync(
                address_.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, nullptr)) {
            if (GVariant* r = g_dbus_connection_call_sync(
                    c, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, nullptr)) {
                const char* a11y = nullptr;
                g_variant_get(r, "(&s)", &a11y);
                if (a11y && *a11y) setenv("AT_SPI_BUS_ADDRESS", a11y, 1);
                g_variant_unref(r);
            }
            g_object_unref(c);
        }
        static pid_t busPid = pid_;
        std::atexit([] {
            if (busPid > 0) kill(busPid, SIGTERM);
        });
    }
    static std::string Trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
            s.pop_back();
        return s;
    }
};

// A reference to an accessible object, released on destruction.
using UiRef = std::shared_ptr<AtspiAccessible>;

inline UiRef UiHold(AtspiAccessible* a) {
    return UiRef(a, [](AtspiAccessible* p) {
        if (p) g_object_unref(p);
    });
}

// What to look for: a role (ATSPI_ROLE_INVALID for any) and a name, matched
// whole or, with `part`, as a piece of the name.
struct UiMatch {
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::string name;
    bool part = false;
};

// A found widget.
struct UiWidget {
    UiRef obj;
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::string name;
    explicit operator bool() const { return obj != nullptr; }
};

// Finds the program's widgets by role and name over AT-SPI. Create it before
// the program starts (it sets up the bus the program must find), then
// Attach(pid). Only widgets on screen (state "showing") are seen; web page
// content is left out unless `withWeb` is set. Every wait polls until its
// limit; on failure `Describe()` lists what was on screen.
//
//   test::UiDriver ui;                          // before StartZorvi
//   pid_t pid = test::StartZorvi({}, proxy);
//   ASSERT_TRUE(ui.Attach(pid));
//   ASSERT_TRUE(ui.WaitLabel("Доступна новая версия: 2.2.0", 60s)) << ui.Describe();
//   ASSERT_TRUE(ui.Click("Обновить"));           // a push button by its label
//   auto entry = ui.Wait({ATSPI_ROLE_TEXT, ""}); // the first entry on screen
//   ui.SetText(entry, "Кино");
//   test::UiDriver::PointerClick(ui.Wait({ATSPI_ROLE_LABEL, "Группа крови"})); // a list row
//   std::string s = ui.WaitText([](const std::string& t) { return t.rfind("Загрузка", 0) == 0; });
class UiDriver {
public:
    using ms = std::chrono::milliseconds;

    UiDriver() {
        ok_ = !UiBus::Address().empty();
        static const bool init = ok_ && atspi_init() <= 1;
        ok_ = ok_ && init;
    }
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    // False when there is no session bus or libatspi could not start.
    bool Ready() const { return ok_; }

    bool withWeb = false;

    // Waits for the program with this process id to appear on the bus.
    bool Attach(pid_t pid, ms limit = std::chrono::seconds(60)) {
        pid_ = pid;
        return Poll(limit, [&] { return FindApp(); });
    }

    // Every matching widget on screen, in tree order.
    std::vector<UiWidget> FindAll(const UiMatch& m) {
        std::vector<UiWidget> out;
        if (!app_ && !FindApp()) return out;
        // Read afresh each time. (Switching the cache off instead makes
        // libatspi's own change handlers call out while a call is waiting for
        // its answer, which never returns.)
        atspi_accessible_clear_cache(app_.get());
        Walk(app_.get(), 0, [&](const UiWidget& w) {
            if (Matches(w, m)) out.push_back(w);
        });
        return out;
    }

    // The first matching widget, waiting for it up to `limit`.
    UiWidget Wait(const UiMatch& m, ms limit = std::chrono::seconds(10)) {
        UiWidget found;
        Poll(limit, [&] {
            auto all = FindAll(m);
            if (all.empty()) return false;
            found = all.front();
            return true;
        });
        return found;
    }

    // The first label (or any widget when `role` is ATSPI_ROLE_INVALID) whose
    // text passes `pred`; empty when none appeared within `limit`.
    std::string WaitText(const std::function<bool(const std::string&)>& pred,
                         ms limit = std::chrono::seconds(10), AtspiRole role = ATSPI_ROLE_LABEL) {
        std::string text;
        Poll(limit, [&] {
            for (const auto& w : FindAll({role, "", true}))
                if (pred(w.name)) {
                    text = w.name;
                    return true;
                }
            return false;
        });
        return text;
    }
    bool WaitLabel(const std::string& text, ms limit = std::chrono::seconds(10)) {
        return !WaitText([&](const std::string& s) { return s == text; }, limit).empty();
    }

    // Runs the widget's action named `action` ("click", "activate", "press"),
    // or its first action when `action` is empty.
    bool Act(const UiWidget& w, const std::string& action = "") {
        if (!w) return false;
        AtspiAction* act = atspi_accessible_get_action_iface(w.obj.get());
        if (!act) return false;
        bool done = false;
        gint n = atspi_action_get_n_actions(act, nullptr);
        for (gint i = 0; i < n && !done; ++i) {
            gchar* name = atspi_action_get_action_name(act, i, nullptr);
            bool fits = action.empty() || (name && action == name);
            g_free(name);
            if (fits) done = atspi_action_do_action(act, i, nullptr);
        }
        g_object_unref(act);
        return done;
    }

    // Waits for a push button with this label and clicks it.
    bool Click(const std::string& label, ms limit = std::chrono::seconds(10)) {
        return Act(Wait({ATSPI_ROLE_PUSH_BUTTON, label}, limit), "click");
    }

    // The widget's place on the screen (x, y, width, height); all zero when unknown.
    static std::array<int, 4> Extents(const UiWidget& w) {
        std::array<int, 4> r{0, 0, 0, 0};
        if (!w) return r;
        AtspiComponent* c = atspi_accessible_get_component_iface(w.obj.get());
        if (!c) return r;
        if (AtspiRect* e = atspi_component_get_extents(c, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
            r = {e->x, e->y, e->width, e->height};
            g_free(e);
        }
        g_object_unref(c);
        return r;
    }

    // A real pointer click (xdotool) in the middle of the widget, for widgets
    // that offer no action, such as list rows.
    static bool PointerClick(const UiWidget& w, int button = 1) {
        auto [x, y, width, height] = Extents(w);
        if (width <= 0 || height <= 0) return false;
        std::string cmd = "xdotool mousemove --sync " + std::to_string(x + width / 2) + " " +
                          std::to_string(y + height / 2) + " click " + std::to_string(button);
        return std::system(cmd.c_str()) == 0;
    }

    // Replaces the text of an editable widget (an entry: ATSPI_ROLE_TEXT or
    // ATSPI_ROLE_ENTRY) and gives it the focus.
    bool SetText(const UiWidget& w, const std::string& text) {
        if (!w) return false;
        if (AtspiComponent* c = atspi_accessible_get_component_iface(w.obj.get())) {
            atspi_component_grab_focus(c, nullptr);
            g_object_unref(c);
        }
        AtspiEditableText* e = atspi_accessible_get_editable_text_iface(w.obj.get());
        if (!e) return false;
        bool done = atspi_editable_text_set_text_contents(e, text.c_str(), nullptr);
        g_object_unref(e);
        return done;
    }

    // The text an entry or label holds now.
    static std::string Text(const UiWidget& w) {
        if (!w) return "";
        AtspiText* t = atspi_accessible_get_text_iface(w.obj.get());
        if (!t) return w.name;
        gchar* s = atspi_text_get_text(t, 0, -1, nullptr);
        std::string out = s ? s : "";
        g_free(s);
        g_object_unref(t);
        return out;
    }

    // What is on screen, one widget a line ("push button 'Обновить'"), for
    // failure messages.
    std::string Describe() {
        if (!ok_) return "(no accessibility bus)";
        if (!app_ && !FindApp()) return "(the program is not on the accessibility bus)";
        std::string out;
        atspi_accessible_clear_cache(app_.get());
        Walk(app_.get(), 0, [&](const UiWidget& w) {
            gchar* role = atspi_role_get_name(w.role);
            out += std::string(role ? role : "?") + " '" + w.name + "'\n";
            g_free(role);
        });
        return out;
    }

private:
    bool ok_ = false;
    pid_t pid_ = 0;
    UiRef app_;

    static bool Poll(ms limit, const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(ms(100));
        }
    }

    bool FindApp() {
        if (!ok_ || pid_ <= 0) return false;
        UiRef desktop = UiHold(atspi_get_desktop(0));
        if (!desktop) return false;
        atspi_accessible_clear_cache(desktop.get());
        gint n = atspi_accessible_get_child_count(desktop.get(), nullptr);
        for (gint i = 0; i < n; ++i) {
            UiRef app = UiHold(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
            if (!app) continue;
            if (static_cast<pid_t>(atspi_accessible_get_process_id(app.get(), nullptr)) == pid_) {
                app_ = app;
                return true;
            }
        }
        return false;
    }

    static bool Matches(const UiWidget& w, const UiMatch& m) {
        if (m.role != ATSPI_ROLE_INVALID && w.role != m.role) return false;
        return m.part ? w.name.find(m.name) != std::string::npos : w.name == m.name;
    }

    // Visits the showing widgets under `node` (not `node` itself).
    void Walk(AtspiAccessible* node, int depth, const std::function<void(const UiWidget&)>& visit) {
        if (depth > 60) return;
        gint n = atspi_accessible_get_child_count(node, nullptr);
        for (gint i = 0; i < n; ++i) {
            UiRef child = UiHold(atspi_accessible_get_child_at_index(node, i, nullptr));
            if (!child) continue;
            AtspiStateSet* states = atspi_accessible_get_state_set(child.get());
            bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
            if (states) g_object_unref(states);
            if (!showing) continue;
            UiWidget w;
            w.obj = child;
            w.role = atspi_accessible_get_role(child.get(), nullptr);
            gchar* name = atspi_accessible_get_name(child.get(), nullptr);
            w.name = name ? name : "";
            g_free(name);
            visit(w);
            if (!withWeb && (w.role == ATSPI_ROLE_DOCUMENT_WEB || w.role == ATSPI_ROLE_DOCUMENT_FRAME))
                continue;
            Walk(child.get(), depth + 1, visit);
        }
    }
};

} // namespace zrv::test
