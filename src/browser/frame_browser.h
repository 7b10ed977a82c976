// One browser tab's engine view and everything the tab does with it: VK
// styling and script injection, mobile headers, popups and downloads kept
// inside the program, page messages turned into events for the tab manager
// or into requests to the program's page features.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "bridge/engine.h"
#include "bridge/page_origin.h"
#include "browser/navbar.h"
#include "browser/page_features.h"
#include "core/timer.h"

namespace zrv {

class TScriptLoader;
class TZrvStyleSheet;
class TFaviconStorage;
class TWebMP3InfoBP;
class TZrvPageMessages;
class TZoomStore;
class TPermissionStore;

// Headers every tab sends, and the phone user agent of mobile mode.
inline constexpr const char* kAcceptLanguage = "ru-RU,ru;q=0.8,en-US;q=0.6,en;q=0.4";
inline constexpr const char* kMobileUserAgent = "Mozilla/5.0 (iPhone; CPU iPhone OS 6_1_2 like Mac "
                                                "OS X) AppleWebKit/536.26 (KHTML, like Gecko) "
                                                "Version/6.0 Mobile/10B146 Safari/8536.25";

// New tabs a page may open (after a user gesture) within one second.
inline constexpr size_t kMaxPopupsPerSecond = 3;

// The title of the page shown when an address cannot be loaded.
inline constexpr const char* kLoadFailedTitle = "Не удалось открыть страницу";

class TFrameBrowser {
public:
    // `vkHost`/`vkMobileHost` name the VK site; `faviconDir` is the icon cache.
    // What the page asks of the rest of the program goes to `features`,
    // which outlives the frame.
    TFrameBrowser(TEngine& engine, TPageFeatures& features, std::string vkHost,
                  std::string vkMobileHost, std::string faviconDir);
    ~TFrameBrowser();
    TFrameBrowser(const TFrameBrowser&) = delete;
    TFrameBrowser& operator=(const TFrameBrowser&) = delete;

    // Set by the tab manager before Initialize; not owned.
    TScriptLoader* ScriptLoader = nullptr;
    TZrvStyleSheet* VKStyle = nullptr;
    // Zoom levels by host; pages take their host's level when they load.
    TZoomStore* ZoomStore = nullptr;
    // The user's answers to sites' permission requests; without it every
    // request is denied.
    TPermissionStore* Permissions = nullptr;

    void Initialize();
    // Loads an address as typed or saved: one without a scheme goes out over
    // https, and over http once if no server answers over https.
    void GoToUrl(const std::string& url);
    // Whether the text starts with a scheme ("host:port/..." does not).
    static bool HasScheme(const std::string& address);
    // The address GoToUrl first asks for.
    static std::string AddressToLoad(const std::string& typed);
    void Navigate(TNavButtons button);
    std::string GetUrl() const;
    void Focus();
    void ShowSources();
    void RestyleVK();
    // Reloads with the new header policy.
    void setMobileMode(bool on);
    bool IsVKUrl(const std::string& url) const;
    // The page a tab shows when its web process has died: says so, and links
    // back to `url` (the page that was open) to load it again.
    static std::string CrashPageHtml(const std::string& url);
    // The page shown for an address that could not be loaded.
    static std::string LoadFailedPageHtml(const std::string& url, const std::string& reason);
    void ScheduleRecreate(const std::string& url);

    // Zooms the page a step in (direction > 0), out (< 0) or back to its
    // own size (0), and remembers the level for the page's host.
    void Zoom(int direction);
    double ZoomLevel() const { return zoom_; }
    // Find in page (see TBrowserView::Find); ShowFind asks the window part to open its find bar.
    void Find(const std::string& text, bool forward);
    void FindFinish();
    void ShowFind();
    // The user clicked the desktop notification `id` of this tab's page.
    void NotificationClicked(uint64_t id);

    TBrowserView* view() const { return Chromium1.get(); }
    TPageFeatures& Features() const { return features_; }
    // The header policy the view's page applies to its requests.
    TRequestHeaderPolicy HeaderPolicy() const;

    // The web search the context menu's search item goes to (the tab
    // manager's, so both searches lead to the same place).
    std::string searchHost = "yandex.ru";
    bool VKOpened = false;
    bool mobileMode = false;

    // For the tab manager: what the tab shows in the strip and the bar, new
    // tabs the page opens, its icon, a VK background the page chose.
    std::function<void(TFrameBrowser*, const std::string&)> onTitleChange;
    std::function<void(TFrameBrowser*, const std::string&)> onUrlChange;
    std::function<void(TFrameBrowser*, bool isLoading, bool canGoBack, bool canGoForward)>
        onNavStateChange;
    std::function<void(TFrameBrowser*, const std::string&)> onPopup;
    std::function<void(TFrameBrowser*, const std::string&)> onFavicon;
    // The page at `pageUrl` names its icon (its own, or /favicon.ico).
    std::function<void(TFrameBrowser*, const std::string& pageUrl, const std::string& iconUrl)>
        onFaviconUrl;
    std::function<void(TFrameBrowser*, const std::string&)> onVKBackgroundChange;

    // For the frame's window part: a (new) engine view to place, the status
    // text under the pointer, the right-click menu, a page source to show.
    std::function<void(TFrameBrowser*, TBrowserView*)> onViewCreated;
    std::function<void(TFrameBrowser*, const std::string&)> onStatusText;
    std::function<void(TFrameBrowser*, const TContextMenuParams&)> onContextMenu;
    std::function<void(TFrameBrowser*, const std::string& source)> onShowSource;
    std::function<void(TFrameBrowser*)> onShowFind;
    // A site asks for a permission the user has not answered yet: put the
    // question and call `answer` with the reply (dropping it denies).
    std::function<void(TFrameBrowser*, const std::string& question, TPermissionAnswer answer)>
        onPermissionAsk;
    // The page shows a notification (it has the permission).
    std::function<void(TFrameBrowser*, const TWebNotification&)> onNotification;
    std::function<void(TFrameBrowser*, int matchCount)> onFindResult;
    // The zoom level changed (by the user or a page of another host).
    std::function<void(TFrameBrowser*, double level)> onZoomChange;
    // The load progress of the page, 0..1.
    std::function<void(TFrameBrowser*, double progress)> onLoadProgress;

private:
    TEngine& engine_;
    TPageFeatures& features_;
    std::string vkHost_, vkMobileHost_;
    TVKSite vk_;
    std::unique_ptr<TBrowserView> Chromium1;
    std::string userStyleSheet_; // applied to every (re)created view
    std::string httpFallback_;   // the http form of a scheme-less address in flight
    // The address the tab is on: the last one asked for or reported by the
    // view, which a re-created view loads and a crash page offers again.
    std::string pageUrl_;
    TZrvTimer RecreateTimer{1, false};
    std::unique_ptr<TFaviconStorage> FavicoStor;
    std::unique_ptr<TWebMP3InfoBP> MP3Info;
    std::unique_ptr<TZrvPageMessages> PageMsgs;
    std::string faviconDir_;
    double zoom_ = 1.0;
    void ApplyZoom(double level);
    void AskPermission(const TPermissionRequest& req, TPermissionAnswer answer);

    void CreateView();
    void Recreate();
    void AddressChange(const std::string& url);
    void LoadEnd(int status);
    void WebProcessTerminated();
    std::chrono::steady_clock::time_point crashShown_{};
    std::deque<std::chrono::steady_clock::time_point> popupTimes_; // of the last second
    bool PopupAllowed(const std::string& url);
    bool ProcessMessage(const TProcessMessage& msg);
};

} // namespace zrv
