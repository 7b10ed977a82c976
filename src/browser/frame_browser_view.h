// The window part of a browser tab: the engine view, the status line under the pointer, the context
// menu, F5.
#pragma once

#include <gtkmm.h>

#include "browser/browser_popup_view.h"
#include "browser/frame_browser.h"

namespace zrv {

class TFrameBrowserView : public Gtk::Overlay {
public:
    // Takes over the frame's view events; the frame must outlive this widget.
    explicit TFrameBrowserView(TFrameBrowser& frame);

    TBrowserPopup BrowsePopup;
    Gtk::Label& statusPanel() { return StatusPanel; }

private:
    TFrameBrowser& frame_;
    Gtk::Box holder_;
    Gtk::Label StatusPanel;
    void PlaceView(TBrowserView* view);
    void ShowStatus(const std::string& text);
};

} // namespace zrv
