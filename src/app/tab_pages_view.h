// The notebook under the tab strip: a page per browser tab, and the new-tab, settings and about
// pages.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>

#include "browser/frame_browser_view.h"
#include "browser/tab_manager.h"

namespace zrv {

class TFrameNew;
class TBMStorage;
class TFrameAbout;

class TTabPagesView : public Gtk::Notebook, public TTabPages {
public:
    explicit TTabPagesView(TEngine& engine);
    ~TTabPagesView() override;

    // Set before the first new-tab page is shown.
    TBMStorage* bookmarks = nullptr;
    std::function<void(const std::string& url)> onNewTabOpenUrl;
    std::function<void()> onNewTabInit;
    // Builds the settings page on first need.
    std::function<std::unique_ptr<Gtk::Widget>()> makeSettingsPage;
    std::function<void()> onShowSite, onShowAuthor; // the about page's links

    TFrameNew* FrameNew() const { return frameNew_.get(); }

    void AddBrowserPage(TFrameBrowser* frame) override;
    void RemoveBrowserPage(TFrameBrowser* frame) override;
    void ShowBrowserPage(TFrameBrowser* frame) override;
    void ShowNewTabPage() override;
    void ShowSettingsPage() override;
    void ShowAboutPage() override;
    void StoreFavicon(const std::string& url, const std::string& faviconUrl) override;
    // Closes the fast-dial page: its bridge uses the bookmark store, which
    // goes with the tab manager.
    void DropNewTabPage();
    bool NewTabPageExists() const override { return frameNew_ != nullptr; }

private:
    TEngine& engine_;
    std::map<TFrameBrowser*, std::unique_ptr<TFrameBrowserView>> browserPages_;
    std::unique_ptr<TFrameNew> frameNew_;
    Gtk::Box newTabBox_;
    std::unique_ptr<Gtk::Widget> settings_;
    std::unique_ptr<TFrameAbout> about_;
    void ShowPage(Gtk::Widget& w);
};

} // namespace zrv
