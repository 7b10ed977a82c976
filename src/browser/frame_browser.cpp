// One browser tab's engine view and everything the tab does with it.
#include "browser/frame_browser.h"

#include "bridge/message_names.h"
#include "bridge/page_messages.h"
#include "bridge/page_origin.h"
#include "bridge/script_loader.h"
#include "bridge/vk_style.h"
#include "bridge/web_mp3_info_bp.h"
#include "browser/permission_store.h"
#include "browser/zoom_store.h"
#include "core/log.h"
#include "core/url_origin.h"
#include "core/url_utils.h"
#include "fastdial/favicon_storage.h"

namespace zrv {

TFrameBrowser::TFrameBrowser(TEngine& engine, TPageFeatures& features, std::string vkHost,
                             std::string vkMobileHost, std::string faviconDir)
    : engine_(engine), features_(features), vkHost_(std::move(vkHost)),
      vkMobileHost_(std::move(vkMobileHost)), vk_{VKSiteOf(vkHost_)},
      faviconDir_(std::move(faviconDir)) {
    // The timer is what runs Recreate, so the view is rebuilt outside the view's own callbacks.
    RecreateTimer.onTimer = [this](TZrvTimer*) { Recreate(); };
    // Each page event is forwarded unchanged: tracks, playlists and downloads to the features
    // object, background changes to the tab's handler when one is set.
    PageMsgs = std::make_unique<TZrvPageMessages>(vk_);
    PageMsgs->onVKNewTrack = [this](TZrvPageMessages*, const std::string& a, const std::string& t) {
        features_.VKNewTrack(a, t);
    };
    PageMsgs->onVKBackgroundChange = [this](TZrvPageMessages*, const std::string& url) {
        if (onVKBackgroundChange) onVKBackgroundChange(this, url);
    };
    PageMsgs->onVKMDownload = [this](TZrvPageMessages*, const std::string& u, const std::string& a,
                                     const std::string& t) { features_.VKMDownload(u, a, t); };
    PageMsgs->onVKMAddPlaylist = [this](TZrvPageMessages*, const std::string& u,
                                        const std::string& a, const std::string& t) {
        features_.VKMAddPlaylist(u, a, t);
    };
    PageMsgs->onVKVDownload = [this](TZrvPageMessages*, const std::string& u,
                                     const std::string& t) { features_.VKVDownload(u, t); };
}

TFrameBrowser::~TFrameBrowser() {
    // The timer is stopped first so a pending rebuild cannot fire during teardown, and the view
    // goes before the helpers that ProcessMessage hands its messages to.
    RecreateTimer.setEnabled(false);
    Chromium1.reset();
    FavicoStor.reset();
    MP3Info.reset();
    PageMsgs.reset();
}

void TFrameBrowser::Initialize() {
    // Each part is made only when missing, so Initialize can be called again; the view comes last,
    // after the MP3 helper its messages reach.
    if (!FavicoStor) {
        FavicoStor = std::make_unique<TFaviconStorage>();
        FavicoStor->storageDir = faviconDir_;
        FavicoStor->onFavicon = [this](TFaviconStorage*, const std::string& path) {
            if (onFavicon) onFavicon(this, path);
        };
    }
    if (!MP3Info) MP3Info = std::make_unique<TWebMP3InfoBP>(vk_);
    if (!Chromium1) CreateView();
}

bool TFrameBrowser::IsVKUrl(const std::string& url) const {
    return zrv::IsVKUrl(url, vk_);
}

bool TFrameBrowser::PopupAllowed(const std::string& url) {
    // New tabs only for web addresses, and only a few at a time: a page that
    // turns every click into a burst of windows gets the first few.
    if (!IsHttpUrl(url)) {
        LogInfo(ELogDomain::Browser, "popup refused, not a web address: " + url);
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // A sliding one-second window: times older than a second are dropped from the front, then a
    // popup is refused while kMaxPopupsPerSecond remain. With a limit of three, a fourth popup
    // half a second after the first is refused; a refused one is not recorded, so it does not
    // extend the window.
    while (!popupTimes_.empty() && now - popupTimes_.front() >= std::chrono::seconds(1))
        popupTimes_.pop_front();
    if (popupTimes_.size() >= kMaxPopupsPerSecond) {
        LogInfo(ELogDomain::Browser, "popup refused, too many in a second: " + url);
        return false;
    }
    popupTimes_.push_back(now);
    return true;
}

TRequestHeaderPolicy TFrameBrowser::HeaderPolicy() const {
    // Accept-Language goes with every request; in mobile mode the mobile User-Agent is tied to the
    // full site's http and https hosts and the mobile host over http.
    TRequestHeaderPolicy p;
    p.always.emplace_back("Accept-Language", kAcceptLanguage);
    if (mobileMode) {
        p.matching.emplace_back("User-Agent", kMobileUserAgent);
        p.matchPrefixes = {"http://" + vkHost_, "https://" + vkHost_, "http://" + vkMobileHost_};
    }
    return p;
}

void TFrameBrowser::CreateView() {
    Chromium1 = engine_.CreateView();
    TBrowserView* v = Chromium1.get();
    // The style sheet and header policy are set before any load, which is why a changed style
    // needs a new view.
    v->SetUserStyleSheet(userStyleSheet_);
    v->SetRequestHeaderPolicy(HeaderPolicy());
    v->onAddressChange = [this](TBrowserView*, const std::string& url) { AddressChange(url); };
    v->onTitleChange = [this](TBrowserView* view, const std::string& t) {
        // A page without a title (a picture, a text file) is named by its address.
        std::string title = t.empty() ? view->GetURL() : t;
        if (!title.empty() && onTitleChange) onTitleChange(this, title);
    };
    v->onLoadingStateChange = [this](TBrowserView*, bool loading, bool back, bool fwd) {
        if (onNavStateChange) onNavStateChange(this, loading, back, fwd);
    };
    v->onLoadEnd = [this](TBrowserView*, int status) { LoadEnd(status); };
    v->onLoadProgress = [this](TBrowserView*, double p) {
        if (onLoadProgress) onLoadProgress(this, p);
    };
    v->onFindResult = [this](TBrowserView*, int n) {
        if (onFindResult) onFindResult(this, n);
    };
    v->onPermissionRequest = [this](TBrowserView*, const TPermissionRequest& req,
                                    TPermissionAnswer answer) {
        AskPermission(req, std::move(answer));
    };
    v->onNotification = [this](TBrowserView*, const TWebNotification& note) {
        if (onNotification) onNotification(this, note);
    };
    // A recreated view starts at the engine's own size.
    if (zoom_ != 1.0) v->SetZoom(zoom_);
    // A popup opens only when there is a handler and PopupAllowed lets it through.
    v->onBeforePopup = [this](TBrowserView*, const std::string& url) {
        if (onPopup && PopupAllowed(url)) onPopup(this, url);
    };
    v->onDownload = [this](TBrowserView*, const std::string& url) { features_.Download(url); };
    v->onStatusMessage = [this](TBrowserView*, const std::string& text) {
        if (onStatusText) onStatusText(this, text);
    };
    // With no handler the lambda answers false, so the click is not taken over by the tab.
    v->onContextMenu = [this](TBrowserView*, const TContextMenuParams& params) {
        if (!onContextMenu) return false;
        onContextMenu(this, params);
        return true;
    };
    // ProcessMessage answers true for every message.
    v->onProcessMessage = [this](TBrowserView*, const TProcessMessage& msg) {
        return ProcessMessage(msg);
    };
    v->onWebProcessTerminated = [this](TBrowserView*) { WebProcessTerminated(); };
    // A page that cannot be loaded keeps its address (in the field and in the
    // saved tabs) and says why, instead of an untitled blank.
    v->onLoadFailed = [this](TBrowserView* view, const std::string& url, const std::string& reason,
                             bool unreachable) {
        // An empty address is left to the engine.
        if (url.empty()) return false;
        // A typed address without a scheme went out over https; a server that
        // cannot be reached that way gets one try over plain http.
        std::string fallback = std::move(httpFallback_);
        // Moved out and cleared, so the fallback is used at most once per typed address.
        httpFallback_.clear();
        if (unreachable && !fallback.empty() && url.rfind("https://", 0) == 0) {
            view->LoadURL(fallback);
            return true;
        }
        // Loading the error page under the failed address keeps that address in the field.
        view->LoadHTML(LoadFailedPageHtml(url, reason), url);
        return true;
    };
    // The handler is told only after every callback is in place.
    if (onViewCreated) onViewCreated(this, v);
}

bool TFrameBrowser::HasScheme(const std::string& address) {
    // scheme = letter *(letter / digit / "+" / "-" / ".") ":"
    size_t i = 0;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Example: "mailto:x" has letters then ':' and counts as a scheme; "example.com" has no ':'
    // and does not; "1ab:x" starts with a digit and does not.
    if (address.empty() || !alpha(address[0])) return false;
    while (i < address.size() && (alpha(address[i]) || digit(address[i]) || address[i] == '+' ||
                                  address[i] == '-' || address[i] == '.'))
        ++i;
    if (i >= address.size() || address[i] != ':') return false;
    // "localhost:8080/page" is a host and a port, not the scheme "localhost".
    size_t j = i + 1;
    while (j < address.size() && digit(address[j]))
        ++j;
    // Digits right after the colon followed by the end, "/", "?" or "#" make a port: "host:80" is
    // no scheme, while "a:" with nothing after the colon still is one.
    const bool port = j > i + 1 && (j == address.size() || address[j] == '/' || address[j] == '?' ||
                                    address[j] == '#');
    return !port;
}

std::string TFrameBrowser::AddressToLoad(const std::string& typed) {
    // Empty input passes through unchanged; anything without a scheme is tried over https first.
    if (typed.empty() || HasScheme(typed)) return typed;
    return "https://" + typed;
}

void TFrameBrowser::GoToUrl(const std::string& url) {
    if (!Chromium1) CreateView();
    const std::string target = AddressToLoad(url);
    httpFallback_ = target == url ? std::string() : "http://" + url;
    // pageUrl_ holds the target for Recreate and for the crash page.
    pageUrl_ = target;
    Chromium1->LoadURL(target);
}

void TFrameBrowser::Navigate(TNavButtons button) {
    if (!Chromium1) return;
    // These are not typed addresses, so a failure after them gets the error page instead of the
    // http retry.
    httpFallback_.clear();
    switch (button) {
    case TNavButtons::nbBack:
        Chromium1->GoBack();
        break;
    case TNavButtons::nbForward:
        Chromium1->GoForward();
        break;
    case TNavButtons::nbStop:
        Chromium1->StopLoad();
        break;
    case TNavButtons::nbRefresh:
        Chromium1->Reload();
        break;
    }
}

std::string TFrameBrowser::GetUrl() const {
    return Chromium1 ? Chromium1->GetURL() : std::string();
}

void TFrameBrowser::Focus() {
    if (Chromium1) Chromium1->Focus();
}

void TFrameBrowser::ShowSources() {
    if (!Chromium1) return;
    Chromium1->GetSource([this](const std::string& source) {
        if (onShowSource) onShowSource(this, source);
    });
}

void TFrameBrowser::setMobileMode(bool on) {
    // The mode is stored even without a view so the next CreateView uses it; with a view the new
    // policy is set and the page reloaded so that it takes effect.
    mobileMode = on;
    if (!Chromium1) return;
    Chromium1->SetRequestHeaderPolicy(HeaderPolicy());
    Chromium1->Reload();
}

void TFrameBrowser::RestyleVK() {
    // Only while a VK page is open and a style source exists; the new sheet takes effect through a
    // rebuilt view.
    if (!VKOpened || !VKStyle) return;
    userStyleSheet_ = VKStyle->getStyle();
    ScheduleRecreate(GetUrl());
}

void TFrameBrowser::ScheduleRecreate(const std::string& url) {
    // Only the address is stored and the timer armed; the rebuild loads whatever pageUrl_ holds
    // when the timer fires.
    pageUrl_ = url;
    RecreateTimer.setEnabled(true);
}

void TFrameBrowser::Recreate() {
    // Disabling the timer first makes each scheduled rebuild run once.
    RecreateTimer.setEnabled(false);
    Chromium1.reset();
    CreateView();
    Chromium1->LoadURL(pageUrl_);
}

void TFrameBrowser::AddressChange(const std::string& url) {
    httpFallback_.clear(); // the load came through
    // Each page shows at its host's remembered level; pages without a host
    // (local files, the error pages' blank) keep the level they found.
    if (ZoomStore) {
        // An empty host means the page has none, and the zoom is left as it is.
        const std::string host = TZoomStore::HostOf(url);
        if (!host.empty()) ApplyZoom(ZoomStore->Level(host));
    }
    if (onUrlChange) onUrlChange(this, url);
    // A page whose view has no title yet is named by its address.
    if (Chromium1 && Chromium1->GetTitle().empty() && !url.empty() && onTitleChange)
        onTitleChange(this, url);
    pageUrl_ = url;
    // Checked before the VK switch below, so a mobile address never changes VKOpened; it is
    // replaced by the full site's profile page, over http only when the site allows it.
    if (zrv::IsVKUrl(url, TVKSite{vkMobileHost_, true})) {
        // The mobile site is always answered with the full site's profile page.
        Chromium1->LoadURL((vk_.allowHttp ? "http://" : "https://") + vkHost_ + "/?_fm=profile");
        return;
    }
    bool vk = IsVKUrl(url);
    // Only a change between VK and non-VK pages rebuilds the view: going from a VK page to
    // example.org clears the sheet and rebuilds at example.org, while moving between two VK pages
    // does nothing.
    if (VKOpened && !vk) {
        // Leaving VK: the page's own styles stay, only our sheet goes.
        VKOpened = false;
        userStyleSheet_.clear();
        ScheduleRecreate(url);
    } else if (!VKOpened && vk) {
        VKOpened = true;
        userStyleSheet_ = VKStyle ? VKStyle->getStyle() : std::string();
        ScheduleRecreate(url);
    }
}

void TFrameBrowser::LoadEnd(int status) {
    // Only a 200 load tells the page it has ended and, on VK, runs the scripts.
    if (status != 200 || !Chromium1) return;
    TProcessMessage msg(msg::kLoadEnd);
    msg.SetInt(0, Chromium1->GetIdentifier());
    Chromium1->SendProcessMessage(msg);
    if (!VKOpened || !ScriptLoader) return;
    int n = 0;
    // Scripts run in list order under the names about:JSCode0.js, about:JSCode1.js and so on.
    for (const auto& script : ScriptLoader->Scripts)
        Chromium1->ExecuteJavaScript(script, "about:JSCode" + std::to_string(n++) + ".js", 0);
}

bool TFrameBrowser::ProcessMessage(const TProcessMessage& m) {
    // The web process is not trusted: what it says about its sender is held
    // against the address this view has committed.
    const std::string viewUrl = Chromium1 ? Chromium1->GetURL() : std::string();
    if (m.GetName() == msg::kFavicon) {
        // A favicon message needs exactly three values, the first two strings.
        if (m.GetSize() != 3 || m.GetType(0) != TMsgType::String ||
            m.GetType(1) != TMsgType::String) {
            LogRefusedPageMessage(m, "not a scheme, a host and an icon");
            return true;
        }
        std::string scheme = m.GetString(0), host = m.GetString(1);
        TUrlOrigin page;
        // Icons are fetched for the page shown, over the web only.
        if (!ParseUrlOrigin(viewUrl, page) || page.scheme != scheme || page.host != host ||
            (scheme != "http" && scheme != "https")) {
            LogRefusedPageMessage(m, "not the web site the view shows");
            return true;
        }
        std::string base = scheme + "://" + host + "/";
        if (m.GetType(2) == TMsgType::Null) {
            // A null third value means the page names no icon, so the default /favicon.ico is
            // reported and loaded; a string is resolved against the base for the report while the
            // storage gets it as sent. Any other type does nothing, but the message still counts
            // as handled.
            if (onFaviconUrl) onFaviconUrl(this, viewUrl, base + "favicon.ico");
            if (FavicoStor) FavicoStor->loadDef(scheme, host);
        } else if (m.GetType(2) == TMsgType::String) {
            std::string href = m.GetString(2);
            if (onFaviconUrl) onFaviconUrl(this, viewUrl, ResolveURL(href, base));
            if (FavicoStor) FavicoStor->load(href, scheme, host);
        }
        return true;
    }
    // Page messages get the first look; the rest go to the MP3 helper, and the result is true
    // either way.
    if (PageMsgs->putMessage(m, viewUrl)) return true;
    if (MP3Info && Chromium1) MP3Info->putMessage(Chromium1.get(), m);
    return true;
}

namespace {

std::string HtmlEscape(const std::string& s) {
    // Escapes the five characters that matter in text and in double-quoted attributes, e.g. a"b<c
    // becomes a&quot;b&lt;c.
    std::string out;
    for (char ch : s) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += ch;
        }
    }
    return out;
}

} // namespace

// The reload link navigates to the same address; WebProcessTerminated loads this page under that
// address.
std::string TFrameBrowser::CrashPageHtml(const std::string& url) {
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<title>Страница аварийно завершилась</title><style>"
        "body{font-family:sans-serif;background:#f3f3f7;color:#333;text-align:center;"
        "padding-top:12%}h1{font-size:22px;font-weight:normal}p{color:#666}"
        "a.reload{display:inline-block;margin-top:14px;padding:8px 22px;border-radius:4px;"
        "background:#5a7db8;color:#fff;text-decoration:none}a.reload:hover{background:#46689f}"
        "</style></head><body><h1>Страница аварийно завершилась</h1>"
        "<p>Процесс, который показывал эту страницу, прекратил работу. Другие вкладки "
        "работают как прежде.</p>";
    // Unknown or script addresses get no link: it would lead nowhere useful.
    if (!url.empty() && url.rfind("javascript:", 0) != 0)
        html +=
            "<a class=\"reload\" id=\"reload\" href=\"" + HtmlEscape(url) + "\">Перезагрузить</a>";
    html += "</body></html>";
    return html;
}

std::string TFrameBrowser::LoadFailedPageHtml(const std::string& url, const std::string& reason) {
    // Both the address and the reason are escaped; word-break keeps a long address inside the
    // page.
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
        std::string(kLoadFailedTitle) +
        "</title><style>"
        "body{font-family:sans-serif;background:#f3f3f7;color:#333;text-align:center;"
        "padding-top:12%}h1{font-size:22px;font-weight:normal}p{color:#666;word-break:break-all}"
        "a.reload{display:inline-block;margin-top:14px;padding:8px 22px;border-radius:4px;"
        "background:#5a7db8;color:#fff;text-decoration:none}a.reload:hover{background:#46689f}"
        "</style></head><body><h1>" +
        std::string(kLoadFailedTitle) + "</h1><p>" + HtmlEscape(url) + "</p><p>" +
        HtmlEscape(reason) + "</p>";
    // As on the crash page, there is no link for an empty or javascript: address.
    if (!url.empty() && url.rfind("javascript:", 0) != 0)
        html += "<a class=\"reload\" id=\"reload\" href=\"" + HtmlEscape(url) +
                "\">Попробовать снова</a>";
    html += "</body></html>";
    return html;
}

void TFrameBrowser::WebProcessTerminated() {
    if (!Chromium1) return;
    // A process that dies again while showing this very page would make a
    // loop of crash pages: the second death within moments is left blank.
    const auto now = std::chrono::steady_clock::now();
    // The address falls back to pageUrl_ when the view reports none.
    std::string url = Chromium1->GetURL();
    if (url.empty()) url = pageUrl_;
    // crashShown_ is updated only when the page is shown: a crash at 0 s shows it, one at 1.5 s
    // leaves the tab blank, and one at 3 s shows it again.
    if (now - crashShown_ < std::chrono::seconds(2)) {
        LogInfo(ELogDomain::Browser, "the web process died again at once, tab left blank: " + url);
        return;
    }
    crashShown_ = now;
    LogInfo(ELogDomain::Browser, "the web process died, crash page shown for " + url);
    Chromium1->LoadHTML(CrashPageHtml(url), url);
}

void TFrameBrowser::ApplyZoom(double level) {
    // An unchanged level does nothing, so the handler is not told again.
    if (level == zoom_) return;
    zoom_ = level;
    if (Chromium1) Chromium1->SetZoom(level);
    if (onZoomChange) onZoomChange(this, level);
}

void TFrameBrowser::Zoom(int direction) {
    // Direction 0 resets to 1.0; any other direction steps from the current level. The result is
    // stored for the current page's host, so AddressChange brings it back on the next visit.
    ApplyZoom(direction == 0 ? 1.0 : TZoomStore::Step(zoom_, direction));
    if (ZoomStore && Chromium1) ZoomStore->Set(TZoomStore::HostOf(Chromium1->GetURL()), zoom_);
}

void TFrameBrowser::Find(const std::string& text, bool forward) {
    if (Chromium1) Chromium1->Find(text, forward);
}

void TFrameBrowser::FindFinish() {
    if (Chromium1) Chromium1->FindFinish();
}

void TFrameBrowser::ShowFind() {
    if (onShowFind) onShowFind(this);
}

void TFrameBrowser::NotificationClicked(uint64_t id) {
    if (Chromium1) Chromium1->NotificationClicked(id);
}

void TFrameBrowser::AskPermission(const TPermissionRequest& req, TPermissionAnswer answer) {
    // Without a store every request is denied; a stored Allow or Deny answers at once without
    // asking.
    if (!Permissions) return answer(false);
    switch (Permissions->Get(req.origin, req.kind)) {
    case TPermissionStore::TAnswer::Allow:
        return answer(true);
    case TPermissionStore::TAnswer::Deny:
        return answer(false);
    case TPermissionStore::TAnswer::Ask:
        break;
    }
    // With no one to ask, the answer is no.
    if (!onPermissionAsk) return answer(false);
    // The question may outlive this tab; the store and the engine do not.
    TPermissionStore* store = Permissions;
    TEngine* engine = &engine_;
    onPermissionAsk(this, TPermissionStore::Question(req.origin, req.kind),
                    [store, engine, req, answer = std::move(answer)](bool allow) {
                        // The choice is stored before answering; for notifications the engine is
                        // then given the full lists of allowed and denied origins.
                        store->Set(req.origin, req.kind, allow);
                        if (req.kind == TPermissionKind::Notifications)
                            engine->SetNotificationPermissions(store->NotificationOrigins(true),
                                                               store->NotificationOrigins(false));
                        answer(allow);
                    });
}

} // namespace zrv
