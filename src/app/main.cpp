// The browser process: prepares the user folder, hands over to a pending update, runs the main
// window, shuts down.
#include <glib-unix.h>
#include <gtkmm.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form_view.h"
#include "app/startup.h"
#include "core/settings.h"
#include "core/user_dir.h"
#include "platform/desktop/gtk_desktop_view.h"
#include "platform/webkit/browser_engine.h"
#include "update/pending_update.h"

namespace {

// The folder of our own executable: the web-process extension lies beside it.
std::string ExecutableDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/'));
}

// A desktop logout (SIGTERM) or Ctrl+C closes the window the normal way, so
// every store is written; one that comes during start-up closes the window
// as soon as it exists.
zrv::TMainForm* gForm = nullptr;
bool gQuitRequested = false;

gboolean OnQuitSignal(gpointer) {
    if (gForm)
        gForm->close();
    else
        gQuitRequested = true;
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    guint termSrc = g_unix_signal_add(SIGTERM, OnQuitSignal, nullptr);
    guint intSrc = g_unix_signal_add(SIGINT, OnQuitSignal, nullptr);
    const std::string userDir = zrv::GetUserDir();
    // 1.-3. before anything is loaded
    zrv::DeleteLeftoverUpdateTool(userDir);
    zrv::InitUserDir();
    // The hand-over starts the updater program through the desktop services.
    zrv::TGtkDesktop desktop;
    zrv::SetDesktop(&desktop);
    if (zrv::RunPendingUpdate(userDir + "/updater")) {
        zrv::SetDesktop(nullptr);
        g_source_remove(termSrc);
        g_source_remove(intSrc);
        return 0;
    }

    auto app = Gtk::Application::create("ru.zorvi.Zorvi", Gio::APPLICATION_NON_UNIQUE);
    g_set_application_name("Zorvi 2");
    app->register_application();

    // 4.-5. the engine: cache, cookies and web data under the user folder
    zrv::TEngineSettings es;
    es.cacheDir = userDir + "/cache";
    es.locale = "ru";
    es.extensionDir = ExecutableDir();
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
        app->run(form);
        form.FormClose();
        needClearCache = form.NeedClearCache;
        gForm = nullptr;
    }
    // Engine shutdown, then the cache (no engine file is open any more), then
    // the settings, which reach the disk only now.
    engine.reset();
    if (needClearCache) zrv::ClearCacheDir(userDir + "/cache");
    zrv::SetDesktop(nullptr);
    zrv::FreeSettings();
    g_source_remove(termSrc);
    g_source_remove(intSrc);
    return 0;
}
