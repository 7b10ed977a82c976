// Desktop services: default programs through GIO, the file manager and the
// launcher entry over the session bus, notifications through GApplication.
#include "platform/desktop/gio_desktop.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/log.h"

namespace zrv {

namespace {
constexpr const char* kOpenAction = "zrv-open-file";
constexpr const char* kClickAction = "zrv-notification-click";
// Upper bound on the click callbacks kept in clicks_.
constexpr size_t kMaxClicks = 100;
} // namespace

bool LaunchDefaultForPath(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return false;
    GError* err = nullptr;
    // On failure ok is false and err explains why; the message is logged and the failure is passed
    // on to the caller.
    bool ok = g_app_info_launch_default_for_uri(uri, nullptr, &err);
    if (err) {
        LogInfo(ELogDomain::Platform,
                std::string("No program opened ") + uri + ": " + err->message);
        g_error_free(err);
    }
    g_free(uri);
    return ok;
}

TGioDesktop::TGioDesktop(std::string desktopId) : desktopId_(std::move(desktopId)) {}

// Only the click action is removed, because it is the one bound to this object; the open action
// carries no pointer to it.
TGioDesktop::~TGioDesktop() {
    // The click action calls into this object; it must not outlive it.
    GApplication* app = g_application_get_default();
    if (app && g_action_map_lookup_action(G_ACTION_MAP(app), kClickAction))
        g_action_map_remove_action(G_ACTION_MAP(app), kClickAction);
    if (bus_) g_object_unref(bus_);
}

GDBusConnection* TGioDesktop::Bus() {
    // The bus connection is fetched once. A failed attempt leaves bus_ null for good, and the bus
    // features then do nothing or fall back.
    if (!busTried_) {
        busTried_ = true;
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    return bus_;
}

bool TGioDesktop::OpenFile(const std::string& path) {
    return LaunchDefaultForPath(path);
}

// Returns true as soon as the bus call is sent. A later failure of the file manager is handled in
// the callback by opening the folder instead, so the caller never sees it.
bool TGioDesktop::ShowInFolder(const std::string& path) {
    gchar* dir = g_path_get_dirname(path.c_str());
    std::string folder = dir;
    g_free(dir);
    GDBusConnection* bus = Bus();
    // A missing file, or no session bus, goes straight to opening its folder.
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS) || !bus) return LaunchDefaultForPath(folder);
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return LaunchDefaultForPath(folder);
    // ShowItems takes an array of URIs, given here as a null-terminated list.
    const gchar* uris[] = {uri, nullptr};
    // Without a file manager on the bus the folder opens instead.
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            // The folder string is allocated per call and owned by this callback; it is deleted on
            // every completion, successful or not.
            auto* folder = static_cast<std::string*>(data);
            GError* err = nullptr;
            GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
            if (r) g_variant_unref(r);
            if (err) {
                LogDebug(ELogDomain::Platform,
                         std::string("File manager did not show the file: ") + err->message);
                g_error_free(err);
                LaunchDefaultForPath(*folder);
            }
            delete folder;
        },
        new std::string(folder));
    g_free(uri);
    return true;
}

void TGioDesktop::SetTaskbarProgress(TTaskbarState state, int percent) {
    GDBusConnection* bus = Bus();
    if (!bus) return;
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    // The launcher takes a fraction from 0 to 1: percent 42 becomes 0.42, and 150 is clamped to
    // 100 and gives 1.0.
    g_variant_builder_add(&props, "{sv}", "progress",
                          g_variant_new_double(std::clamp(percent, 0, 100) / 100.0));
    g_variant_builder_add(&props, "{sv}", "progress-visible",
                          g_variant_new_boolean(state != TTaskbarState::None));
    g_variant_builder_add(&props, "{sv}", "urgent",
                          g_variant_new_boolean(state == TTaskbarState::Error));
    std::string appUri = "application://" + desktopId_;
    // Any object path of ours will do; listeners match on the application URI.
    g_dbus_connection_emit_signal(bus, nullptr, "/com/canonical/unity/launcherentry/zorvi",
                                  "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", appUri.c_str(), &props), nullptr);
}

void TGioDesktop::EnsureOpenAction(GApplication* app) {
    // The action is added once per application and shared by all notifications; the path to open
    // travels as each notification's string target.
    if (g_action_map_lookup_action(G_ACTION_MAP(app), kOpenAction)) return;
    GSimpleAction* a = g_simple_action_new(kOpenAction, G_VARIANT_TYPE_STRING);
    g_signal_connect(a, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* p, gpointer) {
                         LaunchDefaultForPath(g_variant_get_string(p, nullptr));
                     }),
                     nullptr);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(a));
    g_object_unref(a);
}

void TGioDesktop::Notify(const std::string& title, const std::string& body,
                         const std::string& fileToOpen) {
    GApplication* app = g_application_get_default();
    // Notifications belong to a registered application; without one there is nobody to send them.
    if (!app || !g_application_get_is_registered(app)) return;
    GNotification* n = g_notification_new(title.c_str());
    g_notification_set_body(n, body.c_str());
    if (!fileToOpen.empty()) {
        EnsureOpenAction(app);
        g_notification_set_default_action_and_target(n, (std::string("app.") + kOpenAction).c_str(),
                                                     "s", fileToOpen.c_str());
    }
    g_application_send_notification(app, nullptr, n);
    g_object_unref(n);
}

void TGioDesktop::NotifyWithClick(const std::string& title, const std::string& body,
                                  std::function<void()> onClick) {
    GApplication* app = g_application_get_default();
    if (!app || !g_application_get_is_registered(app)) return;
    EnsureClickAction(app);
    // Keys start at 1 and only grow, so a key is never reused for a different callback.
    const guint64 key = ++nextClick_;
    clicks_[key] = std::move(onClick);
    // The map is ordered by key, so begin() is the oldest. With 100 kept, the 101st notification
    // drops key 1, and clicking that old notification then finds nothing.
    while (clicks_.size() > kMaxClicks)
        clicks_.erase(clicks_.begin());
    GNotification* n = g_notification_new(title.c_str());
    g_notification_set_body(n, body.c_str());
    g_notification_set_default_action_and_target(n, (std::string("app.") + kClickAction).c_str(),
                                                 "t", key);
    g_application_send_notification(app, nullptr, n);
    g_object_unref(n);
}

void TGioDesktop::EnsureClickAction(GApplication* app) {
    if (g_action_map_lookup_action(G_ACTION_MAP(app), kClickAction)) return;
    GSimpleAction* a = g_simple_action_new(kClickAction, G_VARIANT_TYPE_UINT64);
    g_signal_connect(a, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* p, gpointer self) {
                         auto* d = static_cast<TGioDesktop*>(self);
                         // Unknown or already-used keys are ignored, so a second click on the same
                         // notification does nothing.
                         auto it = d->clicks_.find(g_variant_get_uint64(p));
                         if (it == d->clicks_.end()) return;
                         // The entry is moved out and erased before the call, because the callback
                         // may send new notifications and change clicks_ while it runs.
                         std::function<void()> click = std::move(it->second);
                         d->clicks_.erase(it);
                         if (click) click();
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(a));
    g_object_unref(a);
}

bool TGioDesktop::StartProgram(const std::vector<std::string>& argv, const std::string& workDir) {
    if (argv.empty()) return false;
    std::vector<gchar*> args;
    // The pointers borrow the strings of argv, which outlive the synchronous spawn call.
    for (const auto& a : argv)
        args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);
    GError* err = nullptr;
    // An empty workDir passes null, so the child starts in the current directory. With
    // G_SPAWN_DEFAULT, argv[0] is not searched for on PATH.
    bool ok = g_spawn_async(workDir.empty() ? nullptr : workDir.c_str(), args.data(), nullptr,
                            G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &err);
    if (err) {
        LogInfo(ELogDomain::Platform, "Program " + argv[0] + " did not start: " + err->message);
        g_error_free(err);
    }
    return ok;
}

void TGioDesktop::MessageBox(const std::string& text) {
    // Messages are prefixed with the program name so they can be told apart on a shared error
    // stream.
    std::fprintf(stderr, "Zorvi 2: %s\n", text.c_str());
}

} // namespace zrv
