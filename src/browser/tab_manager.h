// The tabs: the strip, one content per tab, the browser frames, the special
// pages, the order tabs were last shown in, the saved tabs and the trash.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/frame_browser.h"
#include "browser/history.h"
#include "browser/page_features.h"
#include "browser/tab_strip.h"
#include "core/timer.h"

namespace zrv {

class TBMStorage;
class TFaviconList;
class TScriptLoader;
class TZrvStyleSheet;
class TEngine;
class TZoomStore;
class TPermissionStore;

enum TTabContentType { tctNewTab, tctBrowser, tctSettings, tctAbout };

struct TTabContent {
    TTabContentType TabType = tctNewTab;
    bool canBack = false, canForw = false, isLoading = false;
    double progress = 0; // of the current load, 0..1
    int ImageIndex = 0;
    int LoadAFrame = 0;
    std::string Url;
    std::unique_ptr<TFrameBrowser> Browser; // browser tabs only
    bool closed = false;                    // closed, about to leave the strip
};

struct TPopupItem {
    std::string url;
    int insert_index = 0;
};

// The notebook below the strip, as the tab manager uses it: one page per
// browser tab, the new-tab, settings and about pages once each.
class TTabPages {
public:
    virtual ~TTabPages() = default;
    virtual void AddBrowserPage(TFrameBrowser* frame) = 0;
    virtual void RemoveBrowserPage(TFrameBrowser* frame) = 0;
    virtual void ShowBrowserPage(TFrameBrowser* frame) = 0;
    virtual void ShowNewTabPage() = 0; // created on first need
    virtual void ShowSettingsPage() = 0;
    virtual void ShowAboutPage() = 0;
    // The fast-dial page learns a bookmark's icon.
    virtual void StoreFavicon(const std::string& url, const std::string& faviconUrl) = 0;
    virtual bool NewTabPageExists() const = 0;
};

// What the tab manager shows in the navigation bar.
class TNavbarControl {
public:
    virtual ~TNavbarControl() = default;
    virtual void setBrowserStatus(bool canBack, bool canForw, bool isLoading, bool enabled) = 0;
    virtual void setUrl(const std::string& url) = 0;
    virtual void setBookmarkStatus(bool enabled, bool bookmarked) = 0;
    virtual void focusUrl() = 0;
    // The active page's zoom level (1.0: its own size) and load progress
    // (shown while `loading`).
    virtual void setZoom(double level) { (void)level; }
    virtual void setProgress(double progress, bool loading) {
        (void)progress;
        (void)loading;
    }
};

struct TTabManagerConfig {
    std::string userDir; // history.jso, bookmarks.jso, zoom.jso, permissions.jso, favicons/
    std::string dataDir = "./data"; // page scripts, tab icons
    std::string vkHost = "vk.com";
    std::string vkMobileHost = "m.vk.com";
    std::string searchHost = "yandex.ru";
    std::string productSite = "http://zorvi.ru";
    std::string productVkPage = "https://vk.com/zorvi";
};

class TZrvTabManager {
public:
    // Every tab's page asks `features` for what lies outside the browser
    // (downloads, the player); it outlives the tab manager.
    TZrvTabManager(TTabStrip& strip, TTabPages& pages, TNavbarControl& navbar,
                   TPageFeatures& features, TEngine& engine, TTabManagerConfig config);
    // Saves the tabs (with the ClearTrash / ClearTabs settings applied) and
    // writes history.jso and bookmarks.jso.
    ~TZrvTabManager();
    TZrvTabManager(const TZrvTabManager&) = delete;
    TZrvTabManager& operator=(const TZrvTabManager&) = delete;

    // Reopens the saved tabs (none in safe mode), then opens `openUrls` (the
    // command line's addresses) in new tabs after them. The new-tab page
    // opens only when that leaves no tab.
    void LoadTabs(bool safemode, const std::vector<std::string>& openUrls = {});
    // Opens each address in a new tab at the end; the last one is shown.
    void OpenUrls(const std::vector<std::string>& urls);
    void AddNewTab();
    void AddBrowserTab(const std::string& url);
    void InsertBrowserTab(const std::string& url, int position);
    void ShowSettings();
    void ShowAbout();
    TTabContent* GetCurContent() const;
    int GetBrowserIndex(const TFrameBrowser* frame) const;
    int GetTabIndex(const TTabContent* content) const;
    void SavePage(TTabContent* content);
    void ShowSources(TTabContent* content);
    void setMobileMode(bool on);
    void BrowserVKBackground(const std::string& url);
    void processPopups();

    // Navigation bar requests.
    void NavGoUrl(const std::string& url);
    void NavGoSearch(const std::string& text);
    void NavNavigate(TNavButtons button);
    void NavAddBookmark();
    void NavUrlChange(const std::string& text);
    // Trash menu requests.
    void TrashRecover(int index);
    void TrashClear();
    // The fast-dial page asks to open an address.
    void NewTabOpenUrl(const std::string& url);
    // Keyboard commands: close the active tab as its close button does (into
    // the trash), reopen the tab closed last, step to the next or previous tab
    // (wrapping).
    void CloseActiveTab();
    void ReopenLastClosedTab();
    void CycleTabs(bool forward);
    // Zoom the active page (see TFrameBrowser::Zoom); open its find bar.
    void ZoomActive(int direction);
    void FindInActive();

    TZrvHistory& history() { return *history_; }
    TBMStorage& Bookmarks() { return *Bookmarks_; }
    TFaviconList& Favicons() { return *Favicons_; }
    TScriptLoader& Scripts() { return *ScriptLoader_; }
    TZoomStore& Zoom() { return *Zoom_; }
    TPermissionStore& Permissions() { return *Permissions_; }
    TZrvStyleSheet* VKStyle = nullptr; // the main window's; set before tabs open
    const TPopupItem& LastPopup() const { return LastPopup_; }
    // Least recently shown first.
    const std::list<TTabContent*>& TabOrder() const { return TabOrder_; }
    TTabStrip& strip() { return strip_; }

    std::function<void(TZrvTabManager*, bool show)> onShowAdv;
    // A page shows a notification; `click` selects its tab and tells the
    // page (nothing once the tab is gone).
    std::function<void(TZrvTabManager*, const std::string& title, const std::string& body,
                       std::function<void()> click)>
        onNotification;

    // The search address for a text typed into the address field.
    std::string SearchUrl(const std::string& text) const;

private:
    TTabStrip& strip_;
    TTabPages& pages_;
    TNavbarControl& navbar_;
    TPageFeatures& features_;
    TEngine& engine_;
    TTabManagerConfig cfg_;
    std::list<std::unique_ptr<TTabContent>> contents_; // ownership
    std::list<std::unique_ptr<TTabContent>> closed_;
    std::list<TTabContent*> TabOrder_;
    TPopupItem LastPopup_;
    int oldtab = -1;
    bool tabsLoaded_ = false; // the strip holds this run's tabs (restored or opened)
    bool restoring_ = false;  // LoadTabs is reopening the saved tabs
    TZrvTimer AniTimer{100, false};
    TZrvTimer PopupTimer{1, false}; // opens the pending popup when the loop is idle
    std::unique_ptr<TFaviconList> Favicons_;
    std::unique_ptr<TBMStorage> Bookmarks_;
    std::unique_ptr<TZrvHistory> history_;
    std::unique_ptr<TScriptLoader> ScriptLoader_;
    std::unique_ptr<TZoomStore> Zoom_;
    std::unique_ptr<TPermissionStore> Permissions_;

    TTabContent* ContentAt(int index) const;
    TTabContent* NewContent(TTabContentType type);
    void MakeBrowser(TTabContent* c, const std::string& url);
    void DestroyContent(TTabContent* c);
    void ShowContent(TTabContent* c);
    void MoveToOrderEnd(TTabContent* c);
    void TabChange();
    bool TabClose(int index, int& activeAfter);
    int TabImage(int index) const;
    void Animate();
    void RebuildSavedTabs();
    // The address a tab is remembered by; nothing for tabs that are not kept.
    std::optional<std::string> SavedUrl(const TTabContent* c) const;
    void OpenInNewTabPage(const std::string& url);
    void BindFrame(TTabContent* c);
    bool IsBookmarked(const std::string& url) const;
};

} // namespace zrv
