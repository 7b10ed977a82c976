// The main window's two remembered states and what each resize stores.
#include "app/window_state.h"

#include "core/settings.h"

namespace zrv {

bool TWindowStateRules::StartMaximized() const {
    return settings_.getIntDef("MainWin.Maximized", 1) != 0;
}
int TWindowStateRules::NormalWidth() const {
    return settings_.getIntDef("MainWin.Width", 1000);
}
int TWindowStateRules::NormalHeight() const {
    return settings_.getIntDef("MainWin.Height", 700);
}

TWinLayout TWindowStateRules::Resized(TWinShow show, int width, int height) {
    // Absent reads as 0 here, so the first maximising of a fresh run stores 1.
    int m = settings_.getInt("MainWin.Maximized");
    TWinLayout layout = TWinLayout::Keep;
    switch (show) {
    case TWinShow::Maximized:
        if (FullScreen_minimized) {
            layout = TWinLayout::Maximized;
            FullScreen_minimized = false;
        }
        if (m == 0) {
            layout = TWinLayout::Maximized;
            settings_.setInt("MainWin.Maximized", 1);
        }
        break;
    case TWinShow::Normal:
        if (m == 0) {
            settings_.setInt("MainWin.Width", width);
            settings_.setInt("MainWin.Height", height);
        } else if (m == 1) {
            layout = TWinLayout::Normal;
            settings_.setInt("MainWin.Maximized", 0);
        }
        break;
    case TWinShow::Minimized:
        break;
    }
    return layout;
}

} // namespace zrv
