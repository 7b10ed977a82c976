// The GIO desktop services on a private session bus: launcher progress, the file manager call,
// spawning.
#include "platform/desktop/gio_desktop.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/test_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// A dbus-daemon of our own, so the test sees only what the program sends.
class PrivateBus {
public:
    // Starts a dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it; if spawning fails, address_
    // stays empty, which the tests assert on.
    PrivateBus() {
        const gchar* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1",
                               nullptr};
        // The daemon's stdout; with --print-address=1 the bus address is its first line.
        gint out = -1;
        GError* err = nullptr;
        // The daemon dies with the test, even when the test does not end well.
        // It must be our direct child for that (GLib otherwise forks twice, and
        // the short-lived middle process would take the daemon with it).
        auto dieWithParent = [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); };
        // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for waitpid in the destructor; the setup
        // function runs in the child before exec and sets its parent-death signal.
        if (!g_spawn_async_with_pipes(
                nullptr, const_cast<gchar**>(argv), nullptr,
                static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                         G_SPAWN_STDERR_TO_DEV_NULL),
                dieWithParent, nullptr, &pid_, nullptr, &out, nullptr, &err)) {
            g_error_free(err);
            return;
        }
        std::string addr;
        char c;
        // Reads one byte at a time up to the newline, so nothing past the address is consumed; end
        // of file or a read error stops with what was read so far.
        while (read(out, &c, 1) == 1 && c != '\n')
            addr += c;
        close(out);
        address_ = addr;
        // Overwrites any existing session address, so GIO's session connection, when it is made,
        // goes to this daemon.
        setenv("DBUS_SESSION_BUS_ADDRESS", addr.c_str(), 1);
    }
    // Terminates and reaps the daemon only when one was started, then drops the address variable.
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    const std::string& address() const { return address_; }
    // The message-bus flag performs the Hello call, so the connection gets a name on the bus and
    // may request well-known names; null on failure.
    GDBusConnection* Connect() {
        return g_dbus_connection_new_for_address_sync(
            address_.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

private:
    GPid pid_ = 0;
    std::string address_;
};

// One process-wide bus: GIO keeps its session connection for the whole run.
PrivateBus& Bus() {
    // Built on first call, which sets the environment before any test touches the session bus, and
    // destroyed at process exit.
    static PrivateBus bus;
    return bus;
}

TEST(GioDesktop, LauncherEntryCarriesProgressAndErrorState) {
    ASSERT_FALSE(Bus().address().empty()) << "dbus-daemon did not start";
    // A second connection that only listens for the progress signal.
    GDBusConnection* listener = Bus().Connect();
    ASSERT_NE(listener, nullptr);
    struct Seen {
        std::string app;
        // -1 marks a progress value never received.
        double progress = -1;
        bool visible = false, urgent = false;
        int count = 0;
    } seen;
    // Null sender, object path and argument filter match the Update signal from anyone on any
    // object.
    g_dbus_connection_signal_subscribe(
        listener, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* p,
           gpointer d) {
            auto* s = static_cast<Seen*>(d);
            const gchar* app = nullptr;
            GVariantIter* it = nullptr;
            // "&s" borrows the string from the variant, so it is copied into s->app; each value
            // taken from the iterator is owned and unreffed.
            g_variant_get(p, "(&sa{sv})", &app, &it);
            s->app = app;
            const gchar* key;
            GVariant* v;
            while (g_variant_iter_next(it, "{&sv}", &key, &v)) {
                if (g_str_equal(key, "progress")) s->progress = g_variant_get_double(v);
                if (g_str_equal(key, "progress-visible")) s->visible = g_variant_get_boolean(v);
                if (g_str_equal(key, "urgent")) s->urgent = g_variant_get_boolean(v);
                g_variant_unref(v);
            }
            g_variant_iter_free(it);
            // Counted after parsing, so a wait on count sees all fields filled.
            ++s->count;
        },
        &seen, nullptr);
    TGioDesktop desktop("zorvi-test.desktop");
    // An error state at 65 percent arrives as progress 0.65 with the bar visible and urgent set,
    // for the application URI built from the desktop id.
    desktop.SetTaskbarProgress(TTaskbarState::Error, 65);
    ASSERT_TRUE(test::PumpUntil([&] { return seen.count == 1; }, 5s));
    EXPECT_EQ(seen.app, "application://zorvi-test.desktop");
    EXPECT_DOUBLE_EQ(seen.progress, 0.65);
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.urgent);
    // The None state hides the bar and clears urgency.
    desktop.SetTaskbarProgress(TTaskbarState::None, 0);
    ASSERT_TRUE(test::PumpUntil([&] { return seen.count == 2; }, 5s));
    EXPECT_FALSE(seen.visible);
    EXPECT_FALSE(seen.urgent);
    g_object_unref(listener);
}

TEST(GioDesktop, ShowInFolderAsksTheFileManagerForTheFile) {
    ASSERT_FALSE(Bus().address().empty());
    test::TempHome home;
    std::string file = home.file("a b.mp3");
    test::WriteFile(file, "x");
    GDBusConnection* fm = Bus().Connect();
    ASSERT_NE(fm, nullptr);
    static const char* kXml = "<node><interface name='org.freedesktop.FileManager1'>"
                              "<method name='ShowItems'><arg type='as' direction='in'/>"
                              "<arg type='s' direction='in'/></method></interface></node>";
    // The file manager interface with its one ShowItems method: a list of URIs and a startup id.
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    std::vector<std::string> shown;
    GDBusInterfaceVTable vt{};
    vt.method_call = [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* p, GDBusMethodInvocation* inv, gpointer d) {
        GVariantIter* it = nullptr;
        const gchar* startup = nullptr;
        g_variant_get(p, "(as&s)", &it, &startup);
        const gchar* uri;
        while (g_variant_iter_next(it, "&s", &uri))
            static_cast<std::vector<std::string>*>(d)->push_back(uri);
        g_variant_iter_free(it);
        // An empty reply completes the caller's call.
        g_dbus_method_invocation_return_value(inv, nullptr);
    };
    // Registration returns 0 on failure; shown collects every URI the method receives.
    ASSERT_GT(g_dbus_connection_register_object(fm, "/org/freedesktop/FileManager1",
                                                info->interfaces[0], &vt, &shown, nullptr, nullptr),
              0u);
    // Claims the file manager's well-known name on the private bus with flags 0, so calls
    // addressed to that name reach this connection.
    GVariant* r = g_dbus_connection_call_sync(
        fm, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
        -1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    g_variant_unref(r);

    TGioDesktop desktop;
    // True is returned before the call is served; the URI arrives only once the main loop is
    // pumped.
    EXPECT_TRUE(desktop.ShowInFolder(file));
    ASSERT_TRUE(test::PumpUntil([&] { return !shown.empty(); }, 5s));
    gchar* want = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    // Exactly one URI, the file's own, not its folder.
    EXPECT_EQ(shown, std::vector<std::string>{want});
    g_free(want);
    g_dbus_node_info_unref(info);
    g_object_unref(fm);
}

TEST(GioDesktop, StartsAProgramWithoutWaiting) {
    test::TempHome home;
    TGioDesktop desktop;
    auto t0 = std::chrono::steady_clock::now();
    // The shell sleeps 0.3 s before writing, so returning within 250 ms shows StartProgram does
    // not wait; out.txt appears in the given working directory.
    ASSERT_TRUE(
        desktop.StartProgram({"/bin/sh", "-c", "sleep 0.3; echo ran > out.txt"}, home.path()));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 250ms);
    EXPECT_TRUE(
        test::PumpUntil([&] { return test::ReadFile(home.file("out.txt")) == "ran\n"; }, 5s));
    // A program that does not exist fails at once.
    EXPECT_FALSE(desktop.StartProgram({"/no/such/program"}, home.path()));
}

} // namespace
} // namespace zrv

namespace zrv {
namespace {

// A notification server on the private bus: records what it is asked to show
// and can click a notification as the user would.
struct FakeNotifications {
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* info = nullptr;
    std::vector<std::pair<std::string, std::string>> shown; // summary, body
    // Last id handed out; Notify pre-increments it, so the first notification gets 1 and the
    // second 2.
    guint32 next = 0;

    // Connects to the private bus, exports the Notifications interface and takes its well-known
    // name, returning false at any failing step.
    bool Start() {
        bus = Bus().Connect();
        if (!bus) return false;
        static const char* kXml =
            "<node><interface name='org.freedesktop.Notifications'>"
            "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
            "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
            "<arg type='u' direction='out'/></method>"
            "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
            "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
            "</interface></node>";
        info = g_dbus_node_info_new_for_xml(kXml, nullptr);
        GDBusInterfaceVTable vt{};
        vt.method_call = [](GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* method, GVariant* p, GDBusMethodInvocation* inv,
                            gpointer d) {
            auto* self = static_cast<FakeNotifications*>(d);
            if (g_str_equal(method, "Notify")) {
                const gchar *summary = nullptr, *body = nullptr;
                // Notify's arguments are app name, replaces id, icon, summary, body, actions,
                // hints and timeout, so children 3 and 4 are summary and body.
                g_variant_get_child(p, 3, "&s", &summary);
                g_variant_get_child(p, 4, "&s", &body);
                self->shown.emplace_back(summary, body);
                g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", ++self->next));
            } else if (g_str_equal(method, "GetCapabilities")) {
                // Advertises actions, so clients may attach a default action.
                const gchar* caps[] = {"actions", "body", nullptr};
                g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
            } else {
                // CloseNotification, and any other method, gets an empty reply.
                g_dbus_method_invocation_return_value(inv, nullptr);
            }
        };
        // The server object itself is the user data handed to method_call.
        if (!g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                               info->interfaces[0], &vt, this, nullptr, nullptr))
            return false;
        GVariant* r = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (!r) return false;
        g_variant_unref(r);
        return true;
    }
    // Emits ActionInvoked for the given id with the "default" action key and no destination, as a
    // server does when the user clicks that notification.
    void Click(guint32 id) {
        g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/Notifications",
                                      "org.freedesktop.Notifications", "ActionInvoked",
                                      g_variant_new("(us)", id, "default"), nullptr);
    }
    // Frees the introspection data and the connection.
    ~FakeNotifications() {
        if (info) g_dbus_node_info_unref(info);
        if (bus) g_object_unref(bus);
    }
};

TEST(GioDesktop, PageNotificationReachesTheServerAndItsClickComesBack) {
    ASSERT_FALSE(Bus().address().empty());
    FakeNotifications server;
    ASSERT_TRUE(server.Start());
    // A registered application, set as the process default for the block below and cleared and
    // released after it.
    GApplication* app = g_application_new("ru.zorvi.NotifyTest", G_APPLICATION_NON_UNIQUE);
    ASSERT_TRUE(g_application_register(app, nullptr, nullptr));
    g_application_set_default(app);
    {
        TGioDesktop desktop;
        int clicks = 0, otherClicks = 0;
        // Non-ASCII summary and body have to arrive unchanged.
        desktop.NotifyWithClick("Новое сообщение", "Привет!", [&] { ++clicks; });
        desktop.NotifyWithClick("Другое", "", [&] { ++otherClicks; });
        ASSERT_TRUE(test::PumpUntil([&] { return server.shown.size() == 2; }, 5s));
        EXPECT_EQ("Новое сообщение", server.shown[0].first);
        EXPECT_EQ("Привет!", server.shown[0].second);
        // Each click reaches its own notification's callback, whichever came first.
        server.Click(2);
        // The second notification got id 2; after its callback fires, 200 ms more of pumping shows
        // the first callback stayed silent.
        ASSERT_TRUE(test::PumpUntil([&] { return otherClicks == 1; }, 5s));
        test::PumpFor(200ms);
        EXPECT_EQ(0, clicks);
        // Id 1 is the first notification; its click has to reach only the first callback.
        server.Click(1);
        ASSERT_TRUE(test::PumpUntil([&] { return clicks == 1; }, 5s));
        test::PumpFor(200ms);
        EXPECT_EQ(1, otherClicks) << "the click belongs to the one notification";
    }
    // Clears the default before releasing the application.
    g_application_set_default(nullptr);
    g_object_unref(app);
}

} // namespace
} // namespace zrv
