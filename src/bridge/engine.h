// The embedded web engine as the rest of the program sees it: browser views
// and their events, process messages, the render-process side, JS and DOM.
//
// How the pieces fit
// ------------------
// The engine runs in two kinds of process. In the browser process (the
// program itself) a TEngine makes TBrowserView objects, one per browser tab
// and one for the fast-dial page. A view shows a page and reports what the
// browser frame must know through its on* events, all raised on the main loop.
// In every web process the engine hosts the render side: it calls the one
// TRenderProcessHandler when pages (TRenderBrowser) and their JavaScript
// contexts (TJSContext, one per frame and document) come and go, and when a
// process message arrives for a page.
//
// The two halves talk only through TProcessMessage:
//   page -> native: TRenderFrame::SendProcessMessage; the engine stamps the
//     frame's origin on the message and the browser process receives it from
//     TBrowserView::onProcessMessage of the view that shows that page. Whoever
//     acts on it checks GetOrigin() first (see bridge/page_origin.h).
//   native -> page: TBrowserView::SendProcessMessage; the handler's
//     OnProcessMessageReceived gets it with the page's TRenderBrowser.
// A browser's identifier (TBrowserView::GetIdentifier and
// TRenderBrowser::GetIdentifier) is the same number in both processes.
//
// Render-side objects are shared references: the handler may keep a browser,
// a frame or a context as long as it likes, but a context whose document is
// gone answers every call with an empty value. JS values are made by the
// context they belong to. Native functions are backed by a TJSHandler, which
// the engine keeps alive as long as the function exists.
//
// What the browser side acts on, and from whom: the browser frame hands every
// message of its view to bridge/page_messages.h, which turns the
// player-control and style messages into events, and to
// bridge/web_mp3_info_bp.h, which answers "mp3_Request"; fastdial/bm_storage_bp.h
// serves the fast-dial page. Each checks the message's origin (https VK, or
// the fast-dial page's own file) and the page limits of
// bridge/process_message.h before acting; the VK ones also hold the origin
// against the address the view itself has committed (the web process is not
// trusted to say who sent a message). The engine also
// drops page messages beyond those limits before anyone reads them.
//
// The request-header policy (mobile mode) is computed in the browser process
// but applied in the web process, where requests are sent: a view ships its
// TRequestHeaderPolicy to its page with SetRequestHeaderPolicy, and the
// engine applies it to every request of that page (ApplyHeaderPolicy). Every
// web process knows every view's policy (it gets them all when it starts), so
// one that takes a page over applies it from the page's first request on.
//
// The WebKitGTK implementation is platform/webkit/ (browser_* in the browser
// process, webext_* in the web-process extension library); a fake engine for
// tests lives under tests/support/.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/page_origin.h"
#include "bridge/process_message.h"

namespace zrv {

// ---------------------------------------------------------------- URLs

struct TUrlParts {
    std::string scheme; // lower case
    std::string host;   // lower case, no port
    int port = -1;      // -1 when the address gives none
    std::string path;
};

// Splits an absolute address; false when it is not one.
bool ParseEngineUrl(const std::string& url, TUrlParts& parts);

// The origin a page message carries for a frame at `url`: "scheme://host" or
// "scheme://host:port" for network addresses, the address without query and
// fragment for file: pages, "" for anything else (about:, data:, blank).
std::string OriginOfUrl(const std::string& url);

// ---------------------------------------------------------------- request headers

// Headers the web process adds to requests of one view. `always` goes on every
// request; `matching` only on requests whose address begins with one of
// `matchPrefixes` (exact, case-sensitive prefix test).
struct TRequestHeaderPolicy {
    std::vector<std::pair<std::string, std::string>> always;
    std::vector<std::pair<std::string, std::string>> matching;
    std::vector<std::string> matchPrefixes;

    bool operator==(const TRequestHeaderPolicy&) const = default;
};

// The headers to set (replacing any of the same name) on a request to `url`.
std::vector<std::pair<std::string, std::string>>
ApplyHeaderPolicy(const TRequestHeaderPolicy& policy, const std::string& url);

// ---------------------------------------------------------------- JavaScript

class TJSValue;
class TJSContext;
class TRenderFrame;
class TRenderBrowser;
using TJSValueRef = std::shared_ptr<TJSValue>;
using TJSContextRef = std::shared_ptr<TJSContext>;
using TRenderFrameRef = std::shared_ptr<TRenderFrame>;
using TRenderBrowserRef = std::shared_ptr<TRenderBrowser>;
using TJSValueList = std::vector<TJSValueRef>;

// Answers calls of a native function. `object` is the call's `this`; an
// engine that cannot tell leaves it empty, which stands for the global object. Returns whether it
// handled the call; a non-empty `exception` is thrown into the page.
class TJSHandler {
public:
    virtual ~TJSHandler() = default;
    virtual bool Execute(const std::string& name, const TJSValueRef& object,
                         const TJSValueList& arguments, TJSValueRef& retval,
                         std::string& exception) = 0;
};
using TJSHandlerRef = std::shared_ptr<TJSHandler>;

// JS numbers have no int type: IsInt holds for a number that is a whole
// number within int32, IsDouble for every other number.
class TJSValue {
public:
    virtual ~TJSValue() = default;
    virtual bool IsUndefined() const = 0;
    virtual bool IsNull() const = 0;
    virtual bool IsBool() const = 0;
    virtual bool IsInt() const = 0;
    virtual bool IsDouble() const = 0;
    virtual bool IsString() const = 0;
    virtual bool IsObject() const = 0;
    virtual bool IsFunction() const = 0;

    virtual bool GetBoolValue() const = 0;
    virtual int32_t GetIntValue() const = 0;
    virtual double GetDoubleValue() const = 0;
    virtual std::string GetStringValue() const = 0;

    // Object members by key.
    virtual bool HasValue(const std::string& key) const = 0;
    virtual TJSValueRef GetValue(const std::string& key) const = 0;
    // Sets a plain member (writable, enumerable, deletable).
    virtual bool SetValue(const std::string& key, const TJSValueRef& value) = 0;
    virtual bool DeleteValue(const std::string& key) = 0;

    // Calls the function in `context` with `object` as `this`. An exception
    // thrown by the page is caught and gives an empty result.
    virtual TJSValueRef ExecuteFunctionWithContext(const TJSContextRef& context,
                                                   const TJSValueRef& object,
                                                   const TJSValueList& arguments) = 0;
};

class TJSContext {
public:
    virtual ~TJSContext() = default;
    virtual bool Enter() = 0;
    virtual bool Exit() = 0;
    virtual TJSValueRef GetGlobal() = 0;
    // Same JS global (same frame and document).
    virtual bool IsSame(const TJSContext& other) const = 0;
    // The frame the context belongs to (empty once the frame is gone).
    virtual TRenderFrameRef GetFrame() = 0;

    virtual TJSValueRef NewUndefined() = 0;
    virtual TJSValueRef NewNull() = 0;
    virtual TJSValueRef NewBool(bool v) = 0;
    virtual TJSValueRef NewInt(int32_t v) = 0;
    virtual TJSValueRef NewDouble(double v) = 0;
    virtual TJSValueRef NewString(const std::string& v) = 0;
    virtual TJSValueRef NewFunction(const std::string& name, const TJSHandlerRef& handler) = 0;
};

// ---------------------------------------------------------------- DOM

class TDomNode;
using TDomNodeRef = std::shared_ptr<TDomNode>;

struct TDomEvent {
    std::string type;
    TDomNodeRef target;
    std::string documentBaseUrl; // base URL of the target's document
};
using TDomEventListener = std::function<void(const TDomEvent&)>;

// The engine always offers the three classic notifications "DOMNodeInserted"
// (target: the inserted node, for nodes inserted anywhere below the node the
// listener is on), "DOMNodeRemoved" (target: the removed node) and
// "DOMAttrModified" (target: the element), whether or not the engine still
// implements those events natively.
class TDomNode {
public:
    virtual ~TDomNode() = default;
    // The DOM's node name (upper case for HTML elements: "LINK", "#text").
    virtual std::string GetName() const = 0;
    virtual bool IsElement() const = 0;
    // "" when the attribute is absent.
    virtual std::string GetAttribute(const std::string& name) const = 0;
    virtual TDomNodeRef GetFirstChild() const = 0;
    virtual TDomNodeRef GetNextSibling() const = 0;
    virtual bool AddEventListener(const std::string& type, bool capture,
                                  TDomEventListener listener) = 0;
};

class TDomDocument {
public:
    virtual ~TDomDocument() = default;
    virtual TDomNodeRef GetHead() = 0; // empty when the document has none
    virtual std::string GetBaseURL() const = 0;
};
using TDomVisitor = std::function<void(TDomDocument& document)>;

// ---------------------------------------------------------------- render side

class TRenderFrame {
public:
    virtual ~TRenderFrame() = default;
    virtual bool IsMain() const = 0;
    virtual std::string GetURL() const = 0;
    // OriginOfUrl of the frame's current document.
    virtual std::string GetOrigin() const = 0;
    // The page's JS context of this frame (empty when there is none yet).
    virtual TJSContextRef GetV8Context() = 0;
    // Runs the visitor on the frame's document, now or soon.
    virtual void VisitDOM(TDomVisitor visitor) = 0;
    // Sends a message to the browser process; the engine sets its origin to
    // this frame's origin, whatever the message held.
    virtual void SendProcessMessage(const TProcessMessage& message) = 0;
};

class TRenderBrowser {
public:
    virtual ~TRenderBrowser() = default;
    virtual int32_t GetIdentifier() const = 0;
    virtual TRenderFrameRef GetMainFrame() = 0;
};

// The render side of the program, installed in every web process.
class TRenderProcessHandler {
public:
    virtual ~TRenderProcessHandler() = default;
    virtual void OnBrowserCreated(const TRenderBrowserRef& browser) = 0;
    virtual void OnBrowserDestroyed(const TRenderBrowserRef& browser) = 0;
    // A frame got a new document with a fresh JS global. For a frame that had
    // one, OnContextReleased for the old one comes first.
    virtual void OnContextCreated(const TRenderBrowserRef& browser, const TRenderFrameRef& frame,
                                  const TJSContextRef& context) = 0;
    virtual void OnContextReleased(const TRenderBrowserRef& browser, const TRenderFrameRef& frame,
                                   const TJSContextRef& context) = 0;
    // A native-to-page message for `browser`. Returns whether it was handled.
    virtual bool OnProcessMessageReceived(const TRenderBrowserRef& browser,
                                          const TProcessMessage& message) = 0;
};

// ---------------------------------------------------------------- browser side

struct TContextMenuParams {
    int x = 0, y = 0;
    std::string pageUrl;
    std::string linkUrl;
    std::string sourceUrl; // image or media under the pointer
    std::string selectionText;
    bool editable = false;
};

// What a page asks to be allowed beyond showing itself.
enum class TPermissionKind { Notifications, Geolocation, Camera, Microphone, CameraAndMicrophone };

struct TPermissionRequest {
    TPermissionKind kind = TPermissionKind::Notifications;
    std::string origin; // OriginOfUrl of the asking page
};
// Answers a permission request; may be called later, at most once. A request
// whose answer is dropped uncalled is denied.
using TPermissionAnswer = std::function<void(bool allow)>;

// A web notification a page wants shown.
struct TWebNotification {
    uint64_t id = 0; // for NotificationClicked
    std::string title, body;
};

class TBrowserView;
using TViewUrlEvent = std::function<void(TBrowserView* sender, const std::string& url)>;

// One engine view. Every event comes on the main loop; an unassigned event
// does nothing. Destroying the view closes its page.
class TBrowserView {
public:
    virtual ~TBrowserView() = default;

    virtual int32_t GetIdentifier() const = 0;
    // The GtkWidget* to place in a window.
    virtual void* GetWidget() = 0;

    virtual void LoadURL(const std::string& url) = 0;
    virtual std::string GetURL() const = 0;
    virtual std::string GetTitle() const = 0;
    virtual bool IsLoading() const = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Reload() = 0;
    virtual void StopLoad() = 0;
    virtual void Focus() = 0;

    // Runs script text in the main frame; errors show up as `scriptUrl`:line
    // and never reach the caller.
    virtual void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl,
                                   int startLine) = 0;
    // "Cut", "Copy", "Paste", "SelectAll", "Undo", "Redo", "Delete".
    virtual void ExecuteEditingCommand(const std::string& command) = 0;
    // The main resource's bytes as text (empty when there are none).
    virtual void GetSource(std::function<void(const std::string& source)> done) = 0;

    // A user style sheet given as a data: URL (or any URL the engine can read
    // as CSS), applied to every frame of this view at once. "" removes it.
    virtual void SetUserStyleSheet(const std::string& url) = 0;
    virtual std::string GetUserStyleSheet() const = 0;
    virtual void SetDefaultEncoding(const std::string& charset) = 0;
    virtual void SetRequestHeaderPolicy(const TRequestHeaderPolicy& policy) = 0;

    // Native-to-page message; delivery is asynchronous and in order.
    virtual void SendProcessMessage(const TProcessMessage& message) = 0;

    // Shows `html` in place of the page at `url`, as an error page does: the
    // address stays `url` and reloading asks for `url` again. The default
    // shows the text as a data: address.
    virtual void LoadHTML(const std::string& html, const std::string& url);

    // Find in page: highlights the matches of `text` (case-insensitive,
    // wrapping) and moves to the next one, or the previous one when not
    // `forward`; the same text again steps on from the current match.
    // onFindResult tells how many matches the page holds (0: none).
    virtual void Find(const std::string& text, bool forward) {
        (void)text;
        (void)forward;
    }
    // Ends the search and takes the highlight off.
    virtual void FindFinish() {}
    // The user clicked the desktop notification shown for `id`: the page
    // gets its click event.
    virtual void NotificationClicked(uint64_t id) { (void)id; }
    // Page zoom; 1.0 is the page's own size.
    virtual void SetZoom(double level) { (void)level; }
    virtual double GetZoom() const { return 1.0; }

    // The main frame's address changed: a load committed (its first bytes
    // arrived and the page replaced the one before) or the page changed its
    // own address (history.pushState, a fragment). An address that is only
    // being asked for, and may yet fail or turn into a download, is not one.
    TViewUrlEvent onAddressChange;
    std::function<void(TBrowserView* sender, const std::string& title)> onTitleChange;
    std::function<void(TBrowserView* sender, bool isLoading, bool canGoBack, bool canGoForward)>
        onLoadingStateChange;
    std::function<void(TBrowserView* sender)> onLoadStart;
    // The main frame finished loading with this HTTP status (0: no response,
    // e.g. a failed connection; file: pages report 200).
    std::function<void(TBrowserView* sender, int httpStatus)> onLoadEnd;
    // A page-to-native message of this view's page; returns handled.
    std::function<bool(TBrowserView* sender, const TProcessMessage& message)> onProcessMessage;
    // The page wants a new window; the engine never opens one.
    TViewUrlEvent onBeforePopup;
    // Right click; return true to suppress the engine's own menu (the caller
    // shows its own), false to let the engine show its menu.
    std::function<bool(TBrowserView* sender, const TContextMenuParams& params)> onContextMenu;
    // The engine wants to download (a link to a file it cannot show, or one
    // the server sends as an attachment); its own download is always
    // cancelled, so the file is fetched once, by the program.
    TViewUrlEvent onDownload;
    // Link target under the pointer ("" when none).
    std::function<void(TBrowserView* sender, const std::string& text)> onStatusMessage;
    // The engine's estimate of how far the current load is, 0..1.
    std::function<void(TBrowserView* sender, double progress)> onLoadProgress;
    std::function<void(TBrowserView* sender, int matchCount)> onFindResult;
    // A page asks for a permission; unassigned, every request is denied.
    std::function<void(TBrowserView* sender, const TPermissionRequest& request,
                       TPermissionAnswer answer)>
        onPermissionRequest;
    // A page with permission shows a notification; unassigned, none is shown.
    std::function<void(TBrowserView* sender, const TWebNotification& notification)> onNotification;
    // The page's web process ended (crashed, ran out of memory or was
    // killed); the view shows nothing until it loads something again.
    std::function<void(TBrowserView* sender)> onWebProcessTerminated;
    // The main frame's address could not be loaded (not raised for a stop by
    // the user or a navigation that became a download). `unreachable`: no
    // HTTP answer came at all (no connection, name not found, the secure
    // connection failed), as opposed to an answer the engine would not show.
    // True when the handler showed a page of its own or loaded another.
    std::function<bool(TBrowserView* sender, const std::string& url, const std::string& reason,
                       bool unreachable)>
        onLoadFailed;
};

struct TCookie {
    std::string name, value, domain, path;
    bool secure = false, httpOnly = false;
};

// Called for each cookie with its position and the number of cookies in the
// store; set `deleteCookie` to remove it. Returning false ends the visit.
using TCookieVisitor =
    std::function<bool(const TCookie& cookie, int count, int total, bool& deleteCookie)>;

class TCookieManager {
public:
    virtual ~TCookieManager() = default;
    // Visits every cookie of the store on the main loop, then calls `done`,
    // also when the store is empty or the visit was ended early.
    virtual void VisitAllCookies(TCookieVisitor visitor, std::function<void()> done) = 0;
};

// A file of this name in the engine's cache folder asks the engine, at its
// next start and before any page loads, to drop everything websites left but
// their cookies: the disk and memory cache, local storage, databases. The
// engine removes the file when done.
inline constexpr const char* kClearDataAtStart = "clear-at-start";

struct TEngineSettings {
    std::string cacheDir;      // engine cache, data and cookie folder
    std::string locale = "ru"; // preferred page language
    std::string extensionDir;  // folder holding the web-process extension
    // Which pages the web processes offer page functions to (none: no page).
    TPageSites pageSites = {};
};

// The engine in the browser process.
class TEngine {
public:
    virtual ~TEngine() = default;
    virtual std::unique_ptr<TBrowserView> CreateView() = 0;
    virtual TCookieManager& GetCookieManager() = 0;
    // The sites (origins) whose notifications are allowed or denied for
    // good; pages see their answer without asking (Notification.permission).
    // Applies to web processes started from then on.
    virtual void SetNotificationPermissions(const std::vector<std::string>& allowed,
                                            const std::vector<std::string>& denied) {
        (void)allowed;
        (void)denied;
    }
};

} // namespace zrv
