// The notebook under the tab strip.
#include "app/tab_pages_view.h"

#include "fastdial/frame_new.h"
#include "ui/about_view.h"

namespace zrv {

TTabPagesView::TTabPagesView(TEngine& engine) : engine_(engine) {
    // The notebook shows no tabs or border of its own; pages are switched only through ShowPage.
    set_show_tabs(false);
    set_show_border(false);
}

TTabPagesView::~TTabPagesView() {
    // Browser page views go first, then the new-tab frame, in this explicit order rather than the
    // members' destruction order.
    browserPages_.clear();
    frameNew_.reset();
}

void TTabPagesView::ShowPage(Gtk::Widget& w) {
    // page_num gives -1 for a widget that is not a page, and then the current page stays.
    int n = page_num(w);
    if (n >= 0) set_current_page(n);
}

void TTabPagesView::AddBrowserPage(TFrameBrowser* frame) {
    // Each frame gets one view, keyed by the frame pointer, which RemoveBrowserPage and
    // ShowBrowserPage look up.
    auto view = std::make_unique<TFrameBrowserView>(*frame);
    append_page(*view, "Browser");
    view->show_all();
    browserPages_[frame] = std::move(view);
}

void TTabPagesView::RemoveBrowserPage(TFrameBrowser* frame) {
    auto it = browserPages_.find(frame);
    if (it == browserPages_.end()) return;
    // The page leaves the notebook before erase destroys its view.
    remove_page(*it->second);
    browserPages_.erase(it);
}

void TTabPagesView::ShowBrowserPage(TFrameBrowser* frame) {
    auto it = browserPages_.find(frame);
    if (it != browserPages_.end()) ShowPage(*it->second);
}

void TTabPagesView::ShowNewTabPage() {
    // Built on the first call only: later calls just switch to the page, and onNewTabInit runs
    // once per frame.
    if (!frameNew_) {
        append_page(newTabBox_, "New Tab");
        frameNew_ = std::make_unique<TFrameNew>(engine_);
        frameNew_->onOpenUrl = [this](TFrameNew*, const std::string& url) {
            if (onNewTabOpenUrl) onNewTabOpenUrl(url);
        };
        frameNew_->Initialize(bookmarks);
        // When the frame gives no widget, the box is shown empty.
        if (auto* w = static_cast<GtkWidget*>(frameNew_->view()->GetWidget())) {
            gtk_box_pack_start(newTabBox_.gobj(), w, TRUE, TRUE, 0);
            gtk_widget_show(w);
        }
        newTabBox_.show();
        if (onNewTabInit) onNewTabInit();
    }
    ShowPage(newTabBox_);
}

void TTabPagesView::ShowSettingsPage() {
    // Without a makeSettingsPage factory nothing is built or shown.
    if (!settings_ && makeSettingsPage) {
        settings_ = makeSettingsPage();
        append_page(*settings_, "Settings");
        settings_->show_all();
    }
    if (settings_) ShowPage(*settings_);
}

void TTabPagesView::ShowAboutPage() {
    if (!about_) {
        about_ = std::make_unique<TFrameAbout>();
        about_->OnShowSite = [this](TFrameAbout*) {
            if (onShowSite) onShowSite();
        };
        about_->OnShowAuthor = [this](TFrameAbout*) {
            if (onShowAuthor) onShowAuthor();
        };
        append_page(*about_, "About");
        about_->show_all();
    }
    ShowPage(*about_);
}

void TTabPagesView::DropNewTabPage() {
    // With the frame gone, the next ShowNewTabPage builds a new one.
    frameNew_.reset();
}

void TTabPagesView::StoreFavicon(const std::string& url, const std::string& faviconUrl) {
    // Favicons are dropped while no new-tab frame exists.
    if (frameNew_) frameNew_->storeFavicon(url, faviconUrl);
}

} // namespace zrv
