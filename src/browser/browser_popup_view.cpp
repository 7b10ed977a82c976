// The page context menu shown in place of the engine's own.
#include "browser/browser_popup_view.h"

#include "browser/frame_browser.h"

namespace zrv {

TBrowserPopup::TBrowserPopup() {
    for (int i = 0; i < kPopupItemCount; ++i) {
        const char* caption = kBrowserPopupItems[i].caption;
        // One managed item per definition, so the menu owns them; items_[i] stays at position i,
        // matching the indices PopupVisibility and Activate use, and each item calls Activate with
        // its own position.
        Gtk::MenuItem* item = std::string(caption) == "-"
                                  ? Gtk::manage(new Gtk::SeparatorMenuItem())
                                  : Gtk::manage(new Gtk::MenuItem(caption));
        item->signal_activate().connect([this, i] { Activate(i); });
        menu_.append(*item);
        items_.push_back(item);
    }
}

void TBrowserPopup::ShowPopup(TFrameBrowser* frame, const TContextMenuParams& params,
                              Gtk::Widget* over) {
    // The click's details are kept because Activate runs later, after the menu has closed, and
    // acts on these values.
    curBrowser = frame;
    curLink = params.linkUrl;
    curSource = params.sourceUrl;
    selText = params.selectionText;
    canEdit = params.editable;
    curPage = params.pageUrl;
    TBrowserView* view = frame ? frame->view() : nullptr;
    // Without a view, back and forward show disabled.
    auto state = PopupVisibility(params, view && view->CanGoBack(), view && view->CanGoForward());
    for (int i = 0; i < kPopupItemCount; ++i) {
        items_[i]->set_visible(state[i].visible);
        items_[i]->set_sensitive(state[i].enabled);
    }
    // The click position is the view's own; the menu is placed against the
    // toplevel window, whatever lies between (tab strip, navigation bar).
    Gtk::Widget* top = over ? over->get_toplevel() : nullptr;
    int x = 0, y = 0;
    // When the toplevel has no window or the coordinates cannot be translated, the menu is not
    // opened at all.
    if (top && top->get_window() && over->translate_coordinates(*top, params.x, params.y, x, y)) {
        // A 1×1 rectangle at the click with north-west gravity on both sides puts the menu's
        // top-left corner at the pointer.
        Gdk::Rectangle at(x, y, 1, 1);
        menu_.popup_at_rect(top->get_window(), at, Gdk::GRAVITY_NORTH_WEST, Gdk::GRAVITY_NORTH_WEST,
                            nullptr);
    }
}

void TBrowserPopup::Activate(int pos) {
    TBrowserView* view = curBrowser ? curBrowser->view() : nullptr;
    // Copies go to the default clipboard; editing commands are dropped when the tab has no view.
    auto copy = [](const std::string& text) { Gtk::Clipboard::get()->set_text(text); };
    auto edit = [&](const char* cmd) {
        if (view) view->ExecuteEditingCommand(cmd);
    };
    switch (pos) {
    case 0:
        if (view) view->GoBack();
        break;
    case 1:
        if (view) view->GoForward();
        break;
    case 2:
        if (view) view->Reload();
        break;
    case 4:
        // The page address from the click is preferred; when it is empty the view's current
        // address is used, and with neither an empty string is passed.
        if (onSavePage) onSavePage(this, curPage.empty() && view ? view->GetURL() : curPage);
        break;
    case 5:
        if (curBrowser) curBrowser->ShowSources();
        break;
    case 7:
        if (onNewTab) onNewTab(this, curLink);
        break;
    case 8:
        copy(curLink);
        break;
    case 10:
        edit("Undo");
        break;
    case 11:
        edit("Redo");
        break;
    case 13:
        edit("Copy");
        break;
    case 14:
        // Needs the tab as well, for its search host.
        if (onNewTab && curBrowser)
            onNewTab(this, YandexSearchUrl(selText, curBrowser->searchHost));
        break;
    case 15:
        edit("Cut");
        break;
    case 16:
        edit("Paste");
        break;
    case 18:
        if (onNewTab) onNewTab(this, curSource);
        break;
    case 19:
        if (onSaveUrl) onSaveUrl(this, curSource);
        break;
    case 20:
        copy(curSource);
        break;
    // Separator positions and any out-of-range position do nothing.
    default:
        break;
    }
}

} // namespace zrv
