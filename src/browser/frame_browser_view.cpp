// The window part of a browser tab.
#include "browser/frame_browser_view.h"

#include <gdk/gdkkeysyms.h>

namespace zrv {

TFrameBrowserView::TFrameBrowserView(TFrameBrowser& frame) : frame_(frame) {
    add(holder_);
    StatusPanel.set_halign(Gtk::ALIGN_START);
    StatusPanel.set_valign(Gtk::ALIGN_END);
    StatusPanel.set_margin_start(2);
    StatusPanel.set_size_request(450, 17);
    StatusPanel.set_xalign(0.0);
    StatusPanel.set_ellipsize(Pango::ELLIPSIZE_END);
    StatusPanel.get_style_context()->add_class("zrv-status");
    StatusPanel.set_no_show_all(true);
    add_overlay(StatusPanel);
    show_all_children();

    frame_.onViewCreated = [this](TFrameBrowser*, TBrowserView* v) { PlaceView(v); };
    frame_.onStatusText = [this](TFrameBrowser*, const std::string& text) { ShowStatus(text); };
    frame_.onContextMenu = [this](TFrameBrowser* f, const TContextMenuParams& p) {
        // The click position is given in the view's coordinates.
        Gtk::Widget* view = f->view() ? Glib::wrap(GTK_WIDGET(f->view()->GetWidget())) : nullptr;
        BrowsePopup.ShowPopup(f, p, view ? view : &holder_);
    };
    BrowsePopup.onNewTab = [this](TBrowserPopup*, const std::string& url) {
        if (frame_.onPopup) frame_.onPopup(&frame_, url);
    };
    BrowsePopup.onSaveUrl = [this](TBrowserPopup*, const std::string& url) {
        if (frame_.onDownload) frame_.onDownload(&frame_, url);
    };
    BrowsePopup.onSavePage = [this](TBrowserPopup*, const std::string& url) {
        if (frame_.onSavePage) frame_.onSavePage(&frame_, url);
    };
    // F5 reloads; every other key belongs to the page.
    signal_key_press_event().connect(
        [this](GdkEventKey* e) {
            if (e->keyval != GDK_KEY_F5) return false;
            frame_.Navigate(TNavButtons::nbRefresh);
            return true;
        },
        false);
    if (frame_.view()) PlaceView(frame_.view());
}

void TFrameBrowserView::PlaceView(TBrowserView* view) {
    for (Gtk::Widget* child : holder_.get_children())
        holder_.remove(*child);
    auto* w = static_cast<GtkWidget*>(view->GetWidget());
    if (!w) return;
    gtk_box_pack_start(holder_.gobj(), w, TRUE, TRUE, 0);
    gtk_widget_show(w);
}

void TFrameBrowserView::ShowStatus(const std::string& text) {
    if (text.empty()) {
        StatusPanel.hide();
        return;
    }
    StatusPanel.set_text("   " + text);
    StatusPanel.show();
}

} // namespace zrv
