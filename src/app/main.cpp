// The browser process: one per user folder (a second start hands its command line over), prepares
// the user folder, hands over to a pending update, runs the main window, shuts down.
#include <glib-unix.h>
#include <gtkmm.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/endpoints.h"
#include "app/main_form_view.h"
#include "app/startup.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/store_saver.h"
#include "core/user_dir.h"
#include "fastdial/frame_new.h"
#include "platform/desktop/gtk_desktop_view.h"
#include "platform/webkit/browser_engine.h"
#include "update/pending_update.h"

// Last: Xlib's macros must not reach the headers above.
#include <gdk/gdkx.h>

namespace {

// The folder of our own executable: the web-process extension lies beside it.
std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

// A desktop logout (SIGTERM, or SIGHUP when the terminal or session goes) or
// Ctrl+C closes the window the normal way, so every store is written; one
// that comes during start-up closes the window as soon as it exists.
zrv::TMainForm* gForm = nullptr;
bool gQuitRequested = false;

gboolean OnQuitSignal(gpointer) {
    if (gForm)
        gForm->close();
    else
        gQuitRequested = true;
    return G_SOURCE_CONTINUE;
}

// The display server went away: no window can be closed any more, and Xlib
// ends the process when this returns. What is still in memory goes to the
// stores first; the periodic saves have the rest.
int OnDisplayLost(Display*) {
    zrv::TZrvStoreSaver::FlushAll();
    _exit(0);
}

std::vector<std::string> ArgumentsOf(const Glib::RefPtr<Gio::ApplicationCommandLine>& cl) {
    int n = 0;
    char** v = cl->get_arguments(n);
    std::vector<std::string> out(v, v + n);
    g_strfreev(v);
    return out;
}

// Registers the application under the user folder's id; another program on
// the same folder makes this one remote. Without a session bus GIO registers
// it as the only one; a bus that refuses the name is treated the same way.
// Either way the lock file still guards the stores.
Glib::RefPtr<Gtk::Application> RegisterApplication(const std::string& userDir) {
    auto app = Gtk::Application::create(zrv::ApplicationIdFor(userDir),
                                        Gio::APPLICATION_HANDLES_COMMAND_LINE);
    try {
        app->register_application();
        return app;
    } catch (const Glib::Error& e) {
        zrv::LogInfo(zrv::ELogDomain::App,
                     "cannot register as the only Zorvi, running unregistered: " + e.what().raw());
    }
    app = Gtk::Application::create(zrv::ApplicationIdFor(userDir),
                                   Gio::APPLICATION_HANDLES_COMMAND_LINE |
                                       Gio::APPLICATION_NON_UNIQUE);
    app->register_application();
    return app;
}

} // namespace

int main(int argc, char** argv) {
    zrv::SendLogToStderr();
    std::vector<std::string> args(argv, argv + argc);
    const std::string userDir = zrv::GetUserDir();
    zrv::MakePrivateDir(userDir);

    g_set_application_name("Zorvi 2");
    auto app = RegisterApplication(userDir);
    // A second start: the first program opens our addresses and comes to the
    // front; we end with its answer.
    if (app->is_remote()) return app->run(argc, argv);
    // Without a session bus two programs do not see each other over D-Bus;
    // the lock keeps the second from writing the first one's stores.
    zrv::TInstanceLock lock;
    if (!lock.Acquire(userDir + "/zorvi.lock")) {
        std::fprintf(stderr, "Zorvi уже запущена с папкой %s\n", userDir.c_str());
        return 1;
    }
    if (GdkDisplay* d = gdk_display_get_default(); d && GDK_IS_X11_DISPLAY(d))
        XSetIOErrorHandler(OnDisplayLost);

    guint termSrc = g_unix_signal_add(SIGTERM, OnQuitSignal, nullptr);
    guint intSrc = g_unix_signal_add(SIGINT, OnQuitSignal, nullptr);
    guint hupSrc = g_unix_signal_add(SIGHUP, OnQuitSignal, nullptr);
    auto dropSignals = [&] {
        g_source_remove(termSrc);
        g_source_remove(intSrc);
        g_source_remove(hupSrc);
    };
    // 1.-3. before anything is loaded
    zrv::DeleteLeftoverUpdateTool(userDir);
    zrv::InitUserDir();
    // The hand-over starts the updater program through the desktop services.
    zrv::TGtkDesktop desktop;
    zrv::SetDesktop(&desktop);
    if (zrv::RunPendingUpdate(userDir + "/updater")) {
        zrv::SetDesktop(nullptr);
        dropSignals();
        return 0;
    }

    // 4.-5. the engine: cache, cookies and web data under the user folder
    zrv::TEngineSettings es;
    es.cacheDir = userDir + "/cache";
    es.locale = "ru";
    es.extensionDir = ExecutableDir();
    es.pageSites = {zrv::VKSiteOf(zrv::endpoints::kVkHost), zrv::FastDialPageUrl()};
    std::unique_ptr<zrv::TEngine> engine = zrv::CreateWebKitEngine(es);
    // The first tab's web process starts while the window is built.
    zrv::PrewarmWebProcess(*engine);

    // 6. the main window and the loop
    bool needClearCache = false;
    {
        zrv::TMainForm form(*engine, args);
        gForm = &form;
        if (gQuitRequested) Glib::signal_idle().connect_once([&form] { form.close(); });
        form.signal_hide().connect([&] { form.FormClose(); });
        // Our own command line first, then those of later starts: each
        // address opens in a new tab.
        bool started = false;
        app->signal_command_line().connect(
            [&](const Glib::RefPtr<Gio::ApplicationCommandLine>& cl) {
                form.OpenUrls(zrv::CommandLineAddresses(ArgumentsOf(cl), cl->get_cwd()));
                if (!started) {
                    started = true;
                    app->add_window(form);
                    form.show();
                } else if (form.get_visible()) { // not while closing
                    form.present();
                }
                return 0;
            },
            false);
        app->run(argc, argv);
        form.FormClose();
        needClearCache = form.NeedClearCache;
        gForm = nullptr;
    }
    // Engine shutdown, then the cache (no engine file is open any more), then
    // the settings.
    engine.reset();
    if (needClearCache) zrv::ClearCacheDir(userDir + "/cache");
    zrv::SetDesktop(nullptr);
    zrv::FreeSettings();
    dropSignals();
    return 0;
}
