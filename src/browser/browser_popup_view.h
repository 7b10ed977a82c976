// The page context menu shown in place of the engine's own.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>
#include <vector>

#include "browser/browser_popup.h"

namespace zrv {

class TFrameBrowser;

class TBrowserPopup {
public:
    TBrowserPopup();

    // Sets the items from what is under the pointer and opens the menu there:
    // `params` x and y are in the coordinates of `over` (the engine view).
    void ShowPopup(TFrameBrowser* frame, const TContextMenuParams& params, Gtk::Widget* over);
    // Runs the command of item `pos` as a click would (also used by tests).
    void Activate(int pos);

    std::string curLink, curSource, selText;
    bool canEdit = false;
    TFrameBrowser* curBrowser = nullptr;
    std::string curPage;

    std::function<void(TBrowserPopup*, const std::string&)> onNewTab;
    std::function<void(TBrowserPopup*, const std::string&)> onSaveUrl;
    std::function<void(TBrowserPopup*, const std::string&)> onSavePage;

    Gtk::Menu& menu() { return menu_; }
    const std::vector<Gtk::MenuItem*>& items() const { return items_; }

private:
    Gtk::Menu menu_;
    std::vector<Gtk::MenuItem*> items_;
};

} // namespace zrv
