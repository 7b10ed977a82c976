// The desktop services of the windowed program: message boxes as dialogs.
#pragma once

#include "platform/desktop/gio_desktop.h"

namespace zrv {

class TGtkDesktop : public TGioDesktop {
public:
    using TGioDesktop::TGioDesktop;
    // A modal dialog with the program's caption over the active window.
    void MessageBox(const std::string& text) override;
};

} // namespace zrv
