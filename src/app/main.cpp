// The browser process: prepares the user folder, runs the main window and writes the stores at
// exit.
#include <gtkmm.h>

#include "core/settings.h"
#include "core/user_dir.h"
#include "core/version.h"

int main(int argc, char** argv) {
    zrv::InitUserDir();
    auto app = Gtk::Application::create("ru.zorvi.Zorvi", Gio::APPLICATION_NON_UNIQUE);
    Gtk::Window window;
    window.set_title("Zorvi " + zrv::VersionCaption(zrv::kZrvVersion));
    window.set_default_size(zrv::GetSettings().getIntDef("MainWin.Width", 1000),
                            zrv::GetSettings().getIntDef("MainWin.Height", 700));
    // Our own switches (--safemode) are read by the main window, not by GApplication.
    (void)argc;
    (void)argv;
    int rc = app->run(window);
    zrv::FreeSettings();
    return rc;
}
