// WebKitGTK in the browser process: web context, views, cookies.
#include "platform/webkit/browser_engine.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <vector>

#include "core/log.h"
#include "core/proxy_env.h"
#include "platform/webkit/message_variant.h"
#include "platform/webkit/personal_dictionary.h"

namespace zrv {

namespace {

// A handler of the program threw inside an engine callback; the engine
// carries on as if it had returned nothing.
void HandlerFailed(const char* what) {
    LogInfo(ELogDomain::Platform,
            std::string("engine: the ") + what + " handler failed: " + CurrentExceptionText());
}

using namespace zrv::webkit;

class WebKitView;

// ------------------------------------------------------------------ cookies

class WebKitCookies : public TCookieManager {
public:
    explicit WebKitCookies(WebKitCookieManager* m) : m_(m) {}

    void VisitAllCookies(TCookieVisitor visitor, std::function<void()> done) override {
        auto* job = new Job{m_, std::move(visitor), std::move(done)};
        webkit_cookie_manager_get_all_cookies(m_, nullptr, &WebKitCookies::Got, job);
    }

private:
    struct Job {
        WebKitCookieManager* m;
        TCookieVisitor visitor;
        std::function<void()> done;
    };
    WebKitCookieManager* m_;

    // WebKit finishes the query on the main loop, so the visit and its end
    // run there too.
    static void Got(GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        GList* list =
            webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(src), res, nullptr);
        int total = static_cast<int>(g_list_length(list));
        int i = 0;
        for (GList* l = list; l; l = l->next, ++i) {
            auto* c = static_cast<SoupCookie*>(l->data);
            TCookie cookie;
            cookie.name = soup_cookie_get_name(c) ? soup_cookie_get_name(c) : "";
            cookie.value = soup_cookie_get_value(c) ? soup_cookie_get_value(c) : "";
            cookie.domain = soup_cookie_get_domain(c) ? soup_cookie_get_domain(c) : "";
            cookie.path = soup_cookie_get_path(c) ? soup_cookie_get_path(c) : "";
            cookie.secure = soup_cookie_get_secure(c);
            cookie.httpOnly = soup_cookie_get_http_only(c);
            bool del = false;
            bool go = true;
            try {
                go = job->visitor(cookie, i, total, del);
            } catch (...) {
                HandlerFailed("cookie visitor");
            }
            if (del) webkit_cookie_manager_delete_cookie(job->m, c, nullptr, nullptr, nullptr);
            if (!go) break;
        }
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        try {
            if (job->done) job->done();
        } catch (...) {
            HandlerFailed("cookie visit end");
        }
    }
};

// ------------------------------------------------------------------ engine

// What every web process is told at its start: the request headers of every
// view and the sites that get page functions. Views share it with
// the engine, so either may go first.
class StartData {
public:
    explicit StartData(WebKitWebContext* ctx) : ctx_(WEBKIT_WEB_CONTEXT(g_object_ref(ctx))) {
        g_signal_connect(ctx_, "initialize-web-extensions", G_CALLBACK(&StartData::Initialize),
                         this);
    }
    ~StartData() {
        g_signal_handlers_disconnect_by_data(ctx_, this);
        g_object_unref(ctx_);
    }
    // A view's request headers (empty: none) go to every running web process
    // now and to every later one at its start.
    void SetHeaders(guint64 pageId, const TRequestHeaderPolicy& policy);
    TPageSites sites;

private:
    WebKitWebContext* ctx_;
    std::map<guint64, TRequestHeaderPolicy> headers_;
    static void Initialize(WebKitWebContext* ctx, StartData* self);
};

class WebKitEngine : public TEngine {
public:
    explicit WebKitEngine(const TEngineSettings& s);
    ~WebKitEngine() override;
    std::unique_ptr<TBrowserView> CreateView() override;
    TCookieManager& GetCookieManager() override { return *cookies_; }
    void SetNotificationPermissions(const std::vector<std::string>& allowed,
                                    const std::vector<std::string>& denied) override {
        allowedNotes_ = allowed;
        deniedNotes_ = denied;
    }

    WebKitWebContext* context() const { return ctx_; }
    const std::shared_ptr<StartData>& startData() const { return start_; }
    void Prewarm();

private:
    WebKitWebContext* ctx_ = nullptr;
    // A view whose only purpose is to have started a web process early.
    WebKitWebView* spare_ = nullptr;
    guint spareTimer_ = 0;
    void DropSpare();
    std::unique_ptr<WebKitCookies> cookies_;
    std::shared_ptr<StartData> start_;
    std::vector<std::string> allowedNotes_, deniedNotes_;
    static void InitNotePermissions(WebKitWebContext* ctx, WebKitEngine* self);
    static void DownloadStarted(WebKitWebContext*, WebKitDownload* d, gpointer);
};

GVariant* HeadersEntry(guint64 pageId, const TRequestHeaderPolicy& policy) {
    GVariant* parts[] = {g_variant_new_uint64(pageId), PolicyToVariant(policy)};
    return g_variant_new_tuple(parts, 2);
}

// ------------------------------------------------------------------ view

const char* const kViewKey = "zrv-view";

std::string DecodeDataUrl(const std::string& url) {
    if (url.rfind("data:", 0) != 0) return "";
    size_t comma = url.find(',');
    if (comma == std::string::npos) return "";
    std::string meta = url.substr(5, comma - 5);
    std::string body = url.substr(comma + 1);
    if (meta.size() >= 7 && meta.compare(meta.size() - 7, 7, ";base64") == 0) {
        gsize n = 0;
        guchar* bytes = g_base64_decode(body.c_str(), &n);
        std::string out(reinterpret_cast<char*>(bytes), n);
        g_free(bytes);
        return out;
    }
    char* un = g_uri_unescape_string(body.c_str(), nullptr);
    std::string out = un ? un : "";
    g_free(un);
    return out;
}

class WebKitView : public TBrowserView {
public:
    // `related`: a view whose web process this one shares.
    explicit WebKitView(WebKitEngine& engine, WebKitWebView* related = nullptr)
        : start_(engine.startData()) {
        ucm_ = webkit_user_content_manager_new();
        // A related view brings its context along; WebKit takes only one of the two.
        view_ = WEBKIT_WEB_VIEW(
            related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                   "user-content-manager", ucm_, nullptr)
                    : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context(),
                                   "user-content-manager", ucm_, nullptr));
        g_object_ref_sink(view_);
        g_object_set_data(G_OBJECT(view_), kViewKey, this);
        // A page's new windows become tabs of ours (the view never opens
        // one), but only after a click or key press: WebKit's own popup
        // blocker keeps a page from opening tabs on its own.
        webkit_settings_set_javascript_can_open_windows_automatically(
            webkit_web_view_get_settings(view_), FALSE);
        // While a load is only asked for, the view's address is the one
        // requested (or a redirect's); it counts once the load commits.
        // Changes outside a provisional load are the page's own (pushState,
        // fragments).
        Connect("notify::uri", G_CALLBACK(+[](GObject*, GParamSpec*, WebKitView* v) {
                    if (!v->provisional_) v->AddressChanged(false);
                }));
        Connect("decide-policy", G_CALLBACK(&WebKitView::DecidePolicy));
        Connect("notify::estimated-load-progress",
                G_CALLBACK(+[](GObject*, GParamSpec*, WebKitView* v) {
                    if (v->onLoadProgress)
                        v->onLoadProgress(v, webkit_web_view_get_estimated_load_progress(v->view_));
                }));
        // A new search reports the page's total of matches; stepping on
        // reports only the one it moved to, so the total stays the first
        // one's. A failed search means none.
        WebKitFindController* fc = webkit_web_view_get_find_controller(view_);
        g_signal_connect(fc, "found-text",
                         G_CALLBACK(+[](WebKitFindController*, guint n, WebKitView* v) {
                             if (!v->findStepping_) v->findTotal_ = static_cast<int>(n);
                             v->FoundMatches(v->findTotal_);
                         }),
                         this);
        g_signal_connect(
            fc, "failed-to-find-text",
            G_CALLBACK(+[](WebKitFindController*, WebKitView* v) { v->FoundMatches(0); }), this);
        Connect("notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, WebKitView* v) {
                    if (v->onTitleChange) v->onTitleChange(v, v->GetTitle());
                }));
        Connect("notify::is-loading",
                G_CALLBACK(+[](GObject*, GParamSpec*, WebKitView* v) { v->NavState(); }));
        g_signal_connect_swapped(webkit_web_view_get_back_forward_list(view_), "changed",
                                 G_CALLBACK(+[](WebKitView* v) { v->NavState(); }), this);
        Connect("load-changed", G_CALLBACK(&WebKitView::LoadChanged));
        Connect(
            "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* err,
                                          WebKitView* v) -> gboolean {
                v->failed_ = true;
                v->provisional_ = false;
                if (g_error_matches(err, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                    g_error_matches(err, WEBKIT_POLICY_ERROR,
                                    WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
                    g_error_matches(err, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
                    return FALSE;
                return v->LoadFailed(uri, err ? err->message : nullptr, Unreachable(err));
            }));
        // A certificate the engine does not trust: no page came from that server.
        Connect("load-failed-with-tls-errors",
                G_CALLBACK(+[](WebKitWebView*, char* uri, GTlsCertificate*, GTlsCertificateFlags,
                               WebKitView* v) -> gboolean {
                    v->failed_ = true;
                    v->provisional_ = false;
                    return v->LoadFailed(uri, "Сертификат сервера не прошёл проверку", true);
                }));
        Connect("user-message-received", G_CALLBACK(&WebKitView::UserMessage));
        Connect("create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* a,
                                         WebKitView* v) -> GtkWidget* {
                    // No user gesture, no new tab, whatever the page did.
                    WebKitURIRequest* r = webkit_navigation_action_get_request(a);
                    const char* u = r ? webkit_uri_request_get_uri(r) : nullptr;
                    if (!webkit_navigation_action_is_user_gesture(a)) {
                        LogInfo(ELogDomain::Browser, "popup of " + OriginOfUrl(v->GetURL()) +
                                                         " refused: no user gesture");
                        return nullptr;
                    }
                    if (v->onBeforePopup) v->onBeforePopup(v, u ? u : "");
                    return nullptr;
                }));
        Connect("context-menu", G_CALLBACK(&WebKitView::ContextMenu));
        Connect("permission-request", G_CALLBACK(&WebKitView::PermissionRequest));
        Connect("show-notification", G_CALLBACK(&WebKitView::ShowNotification));
        Connect("web-process-terminated",
                G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, WebKitView* v) {
                    v->terminated_ = true;
                    if (v->onWebProcessTerminated) v->onWebProcessTerminated(v);
                }));
        Connect("mouse-target-changed",
                G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* h, guint, WebKitView* v) {
                    const char* link = webkit_hit_test_result_context_is_link(h)
                                           ? webkit_hit_test_result_get_link_uri(h)
                                           : nullptr;
                    std::string text = link ? link : "";
                    if (text == v->status_) return;
                    v->status_ = text;
                    if (v->onStatusMessage) v->onStatusMessage(v, text);
                }));
    }

    ~WebKitView() override {
        if (!(policy_ == TRequestHeaderPolicy{})) start_->SetHeaders(pageId_, {});
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view_), this);
        g_signal_handlers_disconnect_by_data(view_, this);
        for (auto& [id, n] : notes_) {
            g_signal_handlers_disconnect_by_data(n, this);
            g_object_unref(n);
        }
        g_object_set_data(G_OBJECT(view_), kViewKey, nullptr);
        gtk_widget_destroy(GTK_WIDGET(view_));
        g_object_unref(view_);
        g_object_unref(ucm_);
    }

    int32_t GetIdentifier() const override {
        return static_cast<int32_t>(webkit_web_view_get_page_id(view_));
    }
    void* GetWidget() override { return view_; }
    void LoadURL(const std::string& url) override {
        Asked();
        webkit_web_view_load_uri(view_, url.c_str());
    }
    void LoadHTML(const std::string& html, const std::string& url) override {
        Asked();
        webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), url.c_str());
    }
    std::string GetURL() const override {
        const char* u = webkit_web_view_get_uri(view_);
        return u ? u : "";
    }
    std::string GetTitle() const override {
        const char* t = webkit_web_view_get_title(view_);
        return t ? t : "";
    }
    bool IsLoading() const override { return webkit_web_view_is_loading(view_); }
    bool CanGoBack() const override { return webkit_web_view_can_go_back(view_); }
    bool CanGoForward() const override { return webkit_web_view_can_go_forward(view_); }
    void GoBack() override {
        if (!CanGoBack()) return;
        Asked();
        webkit_web_view_go_back(view_);
    }
    void GoForward() override {
        if (!CanGoForward()) return;
        Asked();
        webkit_web_view_go_forward(view_);
    }
    void Reload() override { webkit_web_view_reload(view_); }
    void StopLoad() override { webkit_web_view_stop_loading(view_); }
    void Focus() override { gtk_widget_grab_focus(GTK_WIDGET(view_)); }

    void Find(const std::string& text, bool forward) override {
        WebKitFindController* fc = webkit_web_view_get_find_controller(view_);
        if (text.empty()) {
            FindFinish();
            FoundMatches(0);
            return;
        }
        if (text == findText_) {
            findStepping_ = true;
            if (forward)
                webkit_find_controller_search_next(fc);
            else
                webkit_find_controller_search_previous(fc);
            return;
        }
        findText_ = text;
        findStepping_ = false;
        guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
        if (!forward) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
        webkit_find_controller_search(fc, text.c_str(), options, kMaxFindMatches);
    }
    void FindFinish() override {
        findText_.clear();
        webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
    }
    void NotificationClicked(uint64_t id) override {
        auto it = notes_.find(id);
        if (it != notes_.end()) webkit_notification_clicked(it->second);
    }
    void SetZoom(double level) override { webkit_web_view_set_zoom_level(view_, level); }
    double GetZoom() const override { return webkit_web_view_get_zoom_level(view_); }

    void ExecuteJavaScript(const std::string& code, const std::string& scriptUrl, int) override {
        // The start line has no counterpart here; scripts always count from 1.
        webkit_web_view_evaluate_javascript(
            view_, code.data(), static_cast<gssize>(code.size()), nullptr,
            scriptUrl.empty() ? nullptr : scriptUrl.c_str(), nullptr, nullptr, nullptr);
    }
    void ExecuteEditingCommand(const std::string& command) override {
        webkit_web_view_execute_editing_command(view_, command.c_str());
    }
    void GetSource(std::function<void(const std::string&)> done) override {
        WebKitWebResource* r = webkit_web_view_get_main_resource(view_);
        if (!r) {
            done("");
            return;
        }
        auto* cb = new std::function<void(const std::string&)>(std::move(done));
        webkit_web_resource_get_data(
            r, nullptr,
            [](GObject* src, GAsyncResult* res, gpointer p) {
                std::unique_ptr<std::function<void(const std::string&)>> f(
                    static_cast<std::function<void(const std::string&)>*>(p));
                gsize n = 0;
                guchar* data =
                    webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(src), res, &n, nullptr);
                std::string text(reinterpret_cast<char*>(data), data ? n : 0);
                g_free(data);
                try {
                    (*f)(text);
                } catch (...) {
                    HandlerFailed("page source");
                }
            },
            cb);
    }

    void SetUserStyleSheet(const std::string& url) override {
        style_ = url;
        webkit_user_content_manager_remove_all_style_sheets(ucm_);
        if (url.empty()) return;
        std::string css = DecodeDataUrl(url);
        WebKitUserStyleSheet* sheet =
            webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                        WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(ucm_, sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    std::string GetUserStyleSheet() const override { return style_; }
    void SetDefaultEncoding(const std::string& charset) override {
        webkit_settings_set_default_charset(webkit_web_view_get_settings(view_), charset.c_str());
    }
    void SetRequestHeaderPolicy(const TRequestHeaderPolicy& policy) override {
        policy_ = policy;
        pageId_ = webkit_web_view_get_page_id(view_);
        start_->SetHeaders(pageId_, policy_);
    }

    void SendProcessMessage(const TProcessMessage& m) override {
        webkit_web_view_send_message_to_page(
            view_, webkit_user_message_new(m.GetName().c_str(), MessageToVariant(m)), nullptr,
            nullptr, nullptr);
    }

    // A message between the two halves of the engine, not a page message.
    void SendInternal(const char* name, GVariant* params) {
        webkit_web_view_send_message_to_page(view_, webkit_user_message_new(name, params), nullptr,
                                             nullptr, nullptr);
    }
    std::function<void(const std::vector<std::string>& guesses)> onSpellingMenu;

    bool terminated() const { return terminated_; }

    void FoundMatches(int n) {
        if (onFindResult) onFindResult(this, n);
    }

    void ReportDownload(const std::string& url) {
        if (onDownload) onDownload(this, url);
    }

private:
    std::shared_ptr<StartData> start_;
    WebKitWebView* view_;
    WebKitUserContentManager* ucm_;
    TRequestHeaderPolicy policy_;
    guint64 pageId_ = 0;
    std::string style_, status_;
    std::string findText_;                          // the text the find controller searches for
    bool findStepping_ = false;                     // the last search stepped on from a match
    int findTotal_ = 0;                             // matches the last new search found
    std::map<uint64_t, WebKitNotification*> notes_; // shown and not yet closed, by id
    // More matches than this are counted as this many (WebKit stops there).
    static constexpr guint kMaxFindMatches = 1000;
    std::string reported_; // the address last given to onAddressChange
    bool failed_ = false;
    // Between a load's start and its commit (or failure).
    bool provisional_ = false;
    // The web process ended and nothing was loaded since.
    bool terminated_ = false;

    void Connect(const char* signal, GCallback cb) { g_signal_connect(view_, signal, cb, this); }

    void NavState() {
        if (onLoadingStateChange)
            onLoadingStateChange(this, IsLoading(), CanGoBack(), CanGoForward());
    }

    // `always`: a commit, reported even at the same address; other changes
    // only when the address differs from the last one reported.
    void AddressChanged(bool always) {
        std::string url = GetURL();
        if (!always && url == reported_) return;
        reported_ = url;
        if (onAddressChange) onAddressChange(this, url);
    }
    // A load asked for through the API changes the address before the load
    // starts; it is provisional from here on.
    void Asked() { provisional_ = true; }

    bool LoadFailed(const char* uri, const char* reason, bool unreachable) {
        if (!onLoadFailed) return false;
        return onLoadFailed(this, uri ? uri : "", reason ? reason : "", unreachable);
    }

    // Errors that say no HTTP answer came: the connection, the name, TLS.
    // The engine's own refusals (policy, plug-ins, downloads) are answers.
    static bool Unreachable(const GError* err) {
        if (!err) return false;
        return err->domain != WEBKIT_POLICY_ERROR && err->domain != WEBKIT_PLUGIN_ERROR &&
               err->domain != WEBKIT_DOWNLOAD_ERROR &&
               !(err->domain == WEBKIT_NETWORK_ERROR &&
                 (err->code == WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL ||
                  err->code == WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST));
    }

    // What the engine cannot show becomes a download, which goes to the
    // program's download list (DownloadStarted); WebKit itself would drop it.
    // Empty answers (204, 205) leave the page as it is, as browsers do.
    static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* d,
                                 WebKitPolicyDecisionType type, WebKitView*) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* rd = WEBKIT_RESPONSE_POLICY_DECISION(d);
        if (webkit_response_policy_decision_is_mime_type_supported(rd)) return FALSE;
        WebKitURIResponse* resp = webkit_response_policy_decision_get_response(rd);
        const guint status = resp ? webkit_uri_response_get_status_code(resp) : 0;
        if (status == 204 || status == 205) return FALSE;
        webkit_policy_decision_download(d);
        return TRUE;
    }

    static void LoadChanged(WebKitWebView*, WebKitLoadEvent e, WebKitView* v) {
        if (e == WEBKIT_LOAD_STARTED) {
            v->failed_ = false;
            v->terminated_ = false;
            v->provisional_ = true;
            if (v->onLoadStart) v->onLoadStart(v);
        } else if (e == WEBKIT_LOAD_COMMITTED) {
            v->provisional_ = false;
            v->AddressChanged(true);
        } else if (e == WEBKIT_LOAD_FINISHED) {
            v->provisional_ = false;
            // The page may have changed its address while it loaded.
            v->AddressChanged(false);
            int status = 0;
            WebKitWebResource* r = webkit_web_view_get_main_resource(v->view_);
            WebKitURIResponse* resp = r ? webkit_web_resource_get_response(r) : nullptr;
            if (resp && !v->failed_) {
                status = static_cast<int>(webkit_uri_response_get_status_code(resp));
                // Local pages have no HTTP status; they loaded, which is what 200 says.
                if (status == 0 && v->GetURL().rfind("file:", 0) == 0) status = 200;
            }
            if (v->onLoadEnd) v->onLoadEnd(v, status);
        }
    }

    static gboolean UserMessage(WebKitWebView*, WebKitUserMessage* message, WebKitView* v) {
        const char* name = webkit_user_message_get_name(message);
        if (!name) return FALSE;
        // Not a page message: whoever else listens to the view may take it.
        if (g_str_has_prefix(name, kInternalPrefix)) return FALSE;
        // The web process is not trusted with sizes either: a message beyond
        // the page limits is dropped before anything reads it.
        auto m = VariantToMessage(name, webkit_user_message_get_parameters(message), kMaxPageArgs);
        if (!m || !WithinPageLimits(*m)) {
            // The name comes from the web process: only its start goes into the log.
            LogInfo(ELogDomain::Bridge,
                    "page message " + std::string(name).substr(0, 64) + " from " +
                        OriginOfUrl(v->GetURL()) +
                        " refused: " + (m ? "beyond the page limits" : "not in the wire form"));
            return TRUE;
        }
        bool handled = false;
        try {
            if (v->onProcessMessage) handled = v->onProcessMessage(v, *m);
        } catch (...) {
            HandlerFailed(("page message " + m->GetName()).c_str());
        }
        (void)handled;
        return TRUE;
    }

    // Every request gets an answer: the user's, or a denial when nobody asks
    // the user or the answer is dropped. Kinds we do not know are denied.
    static gboolean PermissionRequest(WebKitWebView*, WebKitPermissionRequest* r, WebKitView* v) {
        TPermissionRequest req;
        req.origin = OriginOfUrl(v->GetURL());
        if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(r)) {
            req.kind = TPermissionKind::Notifications;
        } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(r)) {
            req.kind = TPermissionKind::Geolocation;
        } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(r)) {
            auto* m = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(r);
            const bool audio = webkit_user_media_permission_is_for_audio_device(m);
            const bool video = webkit_user_media_permission_is_for_video_device(m);
            if (webkit_user_media_permission_is_for_display_device(m) || (!audio && !video)) {
                LogInfo(ELogDomain::Browser, "screen sharing asked by " + req.origin + " refused");
                webkit_permission_request_deny(r);
                return TRUE;
            }
            req.kind = audio && video ? TPermissionKind::CameraAndMicrophone
                       : video        ? TPermissionKind::Camera
                                      : TPermissionKind::Microphone;
        } else {
            LogInfo(ELogDomain::Browser, std::string("permission of kind ") +
                                             G_OBJECT_TYPE_NAME(r) + " asked by " + req.origin +
                                             " refused: not one the program asks about");
            webkit_permission_request_deny(r);
            return TRUE;
        }
        if (!v->onPermissionRequest) {
            webkit_permission_request_deny(r);
            return TRUE;
        }
        // Owns the request until it is answered; the last copy of the answer
        // to go denies what nobody answered.
        struct Pending {
            WebKitPermissionRequest* r;
            bool answered = false;
            explicit Pending(WebKitPermissionRequest* req)
                : r(WEBKIT_PERMISSION_REQUEST(g_object_ref(req))) {}
            ~Pending() {
                if (!answered) webkit_permission_request_deny(r);
                g_object_unref(r);
            }
        };
        auto pending = std::make_shared<Pending>(r);
        TPermissionAnswer answer = [pending](bool allow) {
            if (pending->answered) return;
            pending->answered = true;
            if (allow)
                webkit_permission_request_allow(pending->r);
            else
                webkit_permission_request_deny(pending->r);
        };
        try {
            v->onPermissionRequest(v, req, std::move(answer));
        } catch (...) {
            HandlerFailed("permission request");
        }
        return TRUE;
    }

    // Notifications are ours to show (WebKit would show its own otherwise);
    // the page hears of clicks through NotificationClicked.
    static gboolean ShowNotification(WebKitWebView*, WebKitNotification* n, WebKitView* v) {
        if (!v->onNotification) {
            webkit_notification_close(n);
            return TRUE;
        }
        TWebNotification note;
        note.id = webkit_notification_get_id(n);
        const char* t = webkit_notification_get_title(n);
        const char* b = webkit_notification_get_body(n);
        note.title = t ? t : "";
        note.body = b ? b : "";
        if (!v->notes_.count(note.id)) {
            v->notes_[note.id] = WEBKIT_NOTIFICATION(g_object_ref(n));
            g_signal_connect(n, "closed",
                             G_CALLBACK(+[](WebKitNotification* gone, WebKitView* self) {
                                 auto it = self->notes_.find(webkit_notification_get_id(gone));
                                 if (it == self->notes_.end()) return;
                                 g_signal_handlers_disconnect_by_data(it->second, self);
                                 g_object_unref(it->second);
                                 self->notes_.erase(it);
                             }),
                             v);
        }
        try {
            v->onNotification(v, note);
        } catch (...) {
            HandlerFailed("notification");
        }
        return TRUE;
    }

    // The engine's guesses when the click is on a misspelled word of a
    // field; nothing otherwise.
    static std::optional<std::vector<std::string>> SpellingGuesses(WebKitContextMenu* menu) {
        std::vector<std::string> guesses;
        bool misspelled = false;
        for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
            auto* item = static_cast<WebKitContextMenuItem*>(l->data);
            switch (webkit_context_menu_item_get_stock_action(item)) {
            case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
                if (GtkAction* a = webkit_context_menu_item_get_action(item))
                    if (const char* label = gtk_action_get_label(a)) guesses.push_back(label);
                misspelled = true;
                break;
            case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
            case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
                misspelled = true;
                break;
            default:
                break;
            }
        }
        if (!misspelled) return std::nullopt;
        return guesses;
    }

    // WebKitGTK shows its "learn spelling" item but leaves it disabled and
    // has no call for it; ours in its place puts the word into enchant's
    // personal list, which the spell checker rereads on its next check.
    // A right click leaves the caret in the misspelled word (the engine takes
    // the word around it only when a guess is chosen), so the word is read
    // the same way when the item is chosen: the letters around the caret of
    // the focused field, apostrophes between them, in a world of our own
    // that the page's scripts cannot reach.
    static constexpr const char* kWordAtCaret =
        "(function () { var e = document.activeElement, text, at;"
        "  if (e && (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA') &&"
        "      typeof e.selectionStart === 'number') {"
        "    text = e.value; at = e.selectionStart;"
        "  } else {"
        "    var s = getSelection();"
        "    if (!s.focusNode || s.focusNode.nodeType !== 3) return '';"
        "    text = s.focusNode.data; at = s.focusOffset;"
        "  }"
        "  var words = /[\\p{L}\\p{M}]+(?:['\\u2019][\\p{L}\\p{M}]+)*/gu, m;"
        "  while ((m = words.exec(text)))"
        "    if (m.index <= at && at <= m.index + m[0].length) return m[0];"
        "  return ''; })()";

    static void AddWordAtCaret(WebKitWebView* view) {
        webkit_web_view_evaluate_javascript(
            view, kWordAtCaret, -1, "zrv-spelling", nullptr, nullptr,
            [](GObject* src, GAsyncResult* res, gpointer) {
                GError* error = nullptr;
                JSCValue* v =
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, &error);
                if (!v) {
                    LogInfo(ELogDomain::Browser,
                            std::string("word under the caret not read: ") + error->message);
                    g_error_free(error);
                    return;
                }
                char* word = jsc_value_is_string(v) ? jsc_value_to_string(v) : nullptr;
                TPersonalDictionary(TPersonalDictionary::DefaultDir()).Add(word ? word : "");
                g_free(word);
                g_object_unref(v);
            },
            nullptr);
    }

    static void OfferToAddWord(WebKitWebView* view, WebKitContextMenu* menu) {
        GSimpleAction* action = g_simple_action_new("zrv-add-word", nullptr);
        g_signal_connect_data(
            action, "activate",
            G_CALLBACK(+[](GSimpleAction*, GVariant*, WebKitWebView* v) { AddWordAtCaret(v); }),
            g_object_ref(view),
            reinterpret_cast<GClosureNotify>(+[](gpointer v, GClosure*) { g_object_unref(v); }),
            GConnectFlags(0));
        WebKitContextMenuItem* ours =
            webkit_context_menu_item_new_from_gaction(G_ACTION(action), kAddWordLabel, nullptr);
        g_object_unref(action);
        // In the place of the engine's item, or else after the guesses.
        gint at = 0, position = 0;
        for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next, ++at) {
            auto* item = static_cast<WebKitContextMenuItem*>(l->data);
            auto stock = webkit_context_menu_item_get_stock_action(item);
            if (stock == WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING) {
                webkit_context_menu_remove(menu, item);
                position = at;
                break;
            }
            if (stock == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS ||
                stock == WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND)
                position = at + 1;
        }
        webkit_context_menu_insert(menu, ours, position);
    }

    static gboolean ContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                WebKitHitTestResult* h, WebKitView* v) {
        // On a misspelled word the engine's own menu serves: it holds the
        // guesses that replace the word and the editing commands.
        if (webkit_hit_test_result_context_is_editable(h)) {
            if (auto guesses = SpellingGuesses(menu)) {
                OfferToAddWord(view, menu);
                if (v->onSpellingMenu) v->onSpellingMenu(*guesses);
                return FALSE;
            }
        }
        if (!v->onContextMenu) return FALSE;
        TContextMenuParams p;
        // The event's position is in the window it came from; the menu wants
        // it in the view's own coordinates.
        double x = 0, y = 0;
        if (event && gdk_event_get_coords(event, &x, &y)) {
            GtkWidget* w = GTK_WIDGET(v->view_);
            GdkWindow* own = gtk_widget_get_window(w);
            for (GdkWindow* at = gdk_event_get_window(event); at && at != own;
                 at = gdk_window_get_parent(at))
                gdk_window_coords_to_parent(at, x, y, &x, &y);
            if (!gtk_widget_get_has_window(w)) {
                GtkAllocation a;
                gtk_widget_get_allocation(w, &a);
                x -= a.x;
                y -= a.y;
            }
            p.x = static_cast<int>(x);
            p.y = static_cast<int>(y);
        }
        p.pageUrl = v->GetURL();
        if (webkit_hit_test_result_context_is_link(h) && webkit_hit_test_result_get_link_uri(h))
            p.linkUrl = webkit_hit_test_result_get_link_uri(h);
        if (webkit_hit_test_result_context_is_image(h) && webkit_hit_test_result_get_image_uri(h))
            p.sourceUrl = webkit_hit_test_result_get_image_uri(h);
        else if (webkit_hit_test_result_context_is_media(h) &&
                 webkit_hit_test_result_get_media_uri(h))
            p.sourceUrl = webkit_hit_test_result_get_media_uri(h);
        p.editable = webkit_hit_test_result_context_is_editable(h);
        if (GVariant* data = webkit_context_menu_get_user_data(menu)) {
            const char* sel = nullptr;
            if (g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT) &&
                g_variant_lookup(data, kSelectionKey, "&s", &sel) && sel)
                p.selectionText = sel;
        }
        bool ours = false;
        try {
            ours = v->onContextMenu(v, p);
        } catch (...) {
            HandlerFailed("context menu");
        }
        if (ours) webkit_context_menu_remove_all(menu);
        return ours;
    }
};

// The engine takes the same proxy environment as our own HTTP client, so
// http_proxy / https_proxy / no_proxy steer every request the program makes.
static void ApplyProxyEnvironment(WebKitWebsiteDataManager* dm) {
    auto env = [](const char* lower, const char* upper) {
        const char* v = g_getenv(lower);
        if (!v || !*v) v = g_getenv(upper);
        return std::string(v ? v : "");
    };
    std::string http = env("http_proxy", "HTTP_PROXY"), https = env("https_proxy", "HTTPS_PROXY");
    if (http.empty() && https.empty()) return;
    const TNoProxy exempt = NoProxyFromEnvironment();
    if (exempt.everyHost) { // "*": every request goes straight to the server
        webkit_website_data_manager_set_network_proxy_settings(
            dm, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
        return;
    }
    // The entries come bare (no ports, "*." or brackets), a form WebKit's resolver matches
    // as we do: a name with the names under it, an address whole.
    std::vector<const gchar*> ignore;
    for (const auto& h : exempt.hosts)
        ignore.push_back(h.c_str());
    ignore.push_back(nullptr);
    WebKitNetworkProxySettings* ps = webkit_network_proxy_settings_new(nullptr, ignore.data());
    if (!http.empty()) webkit_network_proxy_settings_add_proxy_for_scheme(ps, "http", http.c_str());
    if (!https.empty())
        webkit_network_proxy_settings_add_proxy_for_scheme(ps, "https", https.c_str());
    webkit_website_data_manager_set_network_proxy_settings(dm, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           ps);
    webkit_network_proxy_settings_free(ps);
}

// Drops what websites stored except the cookies (which keep the VK login),
// when the last run asked for it. It runs before the first view exists and
// waits for WebKit, a few seconds at most, so no page sees the old data.
static void ClearDataIfAsked(WebKitWebsiteDataManager* dm, const std::string& cacheDir) {
    if (cacheDir.empty()) return;
    const std::string marker = cacheDir + "/" + kClearDataAtStart;
    if (!g_file_test(marker.c_str(), G_FILE_TEST_EXISTS)) return;
    // Shared by the wait below and WebKit's answer, which may come after the
    // wait gave up; the last one to let go frees it.
    struct Wait {
        int holders = 2;
        bool done = false;
        void Release() {
            if (--holders == 0) delete this;
        }
    };
    auto* wait = new Wait;
    const auto what =
        static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_ALL & ~WEBKIT_WEBSITE_DATA_COOKIES);
    webkit_website_data_manager_clear(
        dm, what, 0, nullptr,
        +[](GObject* src, GAsyncResult* res, gpointer p) {
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(src), res,
                                                     nullptr);
            auto* w = static_cast<Wait*>(p);
            w->done = true;
            w->Release();
        },
        wait);
    const gint64 end = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
    while (!wait->done && g_get_monotonic_time() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    // Unfinished, the marker stays and the next start tries again.
    if (wait->done) g_remove(marker.c_str());
    wait->Release();
}

// Web processes run pages from anywhere; bubblewrap shuts each into its own
// namespaces. It needs user namespaces, which some machines (containers,
// hardened kernels) do not give: there WebKit would fail to start any web
// process, so the sandbox goes on only where a trial run of bwrap succeeds.
bool SandboxWorks() {
    gchar* bwrap = g_find_program_in_path("bwrap");
    if (!bwrap) return false;
    const gchar* argv[] = {bwrap,           "--ro-bind",         "/",    "/",
                           "--unshare-all", "--die-with-parent", "true", nullptr};
    gint status = -1;
    gboolean ran = g_spawn_sync(
        nullptr, const_cast<gchar**>(argv), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, nullptr, nullptr, &status, nullptr);
    g_free(bwrap);
    if (!ran || !g_spawn_check_wait_status(status, nullptr)) return false;
    // The sandboxed web processes reach the session bus through a proxy that
    // WebKit starts; a bus address that leads nowhere (a stale one, a test
    // without a bus) makes that proxy fail and WebKit end the whole program.
    const char* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return true;
    GError* err = nullptr;
    GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!c) {
        g_clear_error(&err);
        return false;
    }
    g_object_unref(c);
    return true;
}

WebKitEngine::WebKitEngine(const TEngineSettings& s) {
    std::string cache = s.cacheDir;
    WebKitWebsiteDataManager* dm = webkit_website_data_manager_new(
        "base-cache-directory", cache.empty() ? nullptr : cache.c_str(), "base-data-directory",
        cache.empty() ? nullptr : cache.c_str(), nullptr);
    ApplyProxyEnvironment(dm);
    ctx_ = webkit_web_context_new_with_website_data_manager(dm);
    WebKitCookieManager* cm = webkit_website_data_manager_get_cookie_manager(dm);
    if (!cache.empty())
        webkit_cookie_manager_set_persistent_storage(cm, (cache + "/Cookies").c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    ClearDataIfAsked(dm, cache);
    g_object_unref(dm);
    cookies_ = std::make_unique<WebKitCookies>(cm);
    if (!s.extensionDir.empty())
        webkit_web_context_set_web_extensions_directory(ctx_, s.extensionDir.c_str());
    // WebKit mounts the extension folder into the sandbox itself.
    if (SandboxWorks()) {
        webkit_web_context_set_sandbox_enabled(ctx_, TRUE);
    } else {
        g_printerr("zorvi: web pages run without a sandbox (bubblewrap or the session bus is not "
                   "usable here)\n");
    }
    const char* langs[] = {s.locale.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(ctx_, langs);
    g_signal_connect(ctx_, "download-started", G_CALLBACK(&WebKitEngine::DownloadStarted), this);
    start_ = std::make_shared<StartData>(ctx_);
    start_->sites = s.pageSites;
    // Fields are checked in Russian and English (the hunspell dictionaries);
    // a language without a dictionary is skipped by the engine.
    webkit_web_context_set_spell_checking_enabled(ctx_, TRUE);
    const char* spellLangs[] = {"ru_RU", "en_US", nullptr};
    webkit_web_context_set_spell_checking_languages(ctx_, spellLangs);
    g_signal_connect(ctx_, "initialize-notification-permissions",
                     G_CALLBACK(&WebKitEngine::InitNotePermissions), this);
}

// Every new web process learns the user's standing answers, so a page that
// only reads Notification.permission sees them.
void WebKitEngine::InitNotePermissions(WebKitWebContext* ctx, WebKitEngine* self) {
    auto origins = [](const std::vector<std::string>& list) {
        GList* out = nullptr;
        for (const std::string& o : list)
            out = g_list_prepend(out, webkit_security_origin_new_for_uri(o.c_str()));
        return out;
    };
    GList* allowed = origins(self->allowedNotes_);
    GList* denied = origins(self->deniedNotes_);
    webkit_web_context_initialize_notification_permissions(ctx, allowed, denied);
    g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void StartData::SetHeaders(guint64 pageId, const TRequestHeaderPolicy& policy) {
    if (policy == TRequestHeaderPolicy{})
        headers_.erase(pageId);
    else
        headers_[pageId] = policy;
    webkit_web_context_send_message_to_all_extensions(
        ctx_, webkit_user_message_new(kHeaderPolicyMsg, HeadersEntry(pageId, policy)));
}

// A web process about to start gets the headers of every view with it: it may
// be taking over a page whose first request must carry them.
void StartData::Initialize(WebKitWebContext* ctx, StartData* self) {
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a(t(a(ss)a(ss)as))"));
    for (const auto& [id, policy] : self->headers_)
        g_variant_builder_add_value(&all, HeadersEntry(id, policy));
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert_value(&dict, kInitHeadersKey, g_variant_builder_end(&all));
    g_variant_dict_insert_value(&dict, kInitSitesKey, SitesToVariant(self->sites));
    webkit_web_context_set_web_extensions_initialization_user_data(ctx, g_variant_dict_end(&dict));
}

WebKitEngine::~WebKitEngine() {
    DropSpare();
    g_signal_handlers_disconnect_by_data(ctx_, this);
    g_object_unref(ctx_);
}

void WebKitEngine::Prewarm() {
    if (spare_ || !gdk_display_get_default()) return;
    spare_ = WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx_, nullptr)));
    // A view starts its process with its first load.
    webkit_web_view_load_uri(spare_, "about:blank");
    spareTimer_ = g_timeout_add_seconds(
        30,
        +[](gpointer self) {
            static_cast<WebKitEngine*>(self)->spareTimer_ = 0;
            static_cast<WebKitEngine*>(self)->DropSpare();
            return G_SOURCE_REMOVE;
        },
        this);
}

void WebKitEngine::DropSpare() {
    if (spareTimer_) g_source_remove(spareTimer_);
    spareTimer_ = 0;
    if (!spare_) return;
    gtk_widget_destroy(GTK_WIDGET(spare_));
    g_object_unref(spare_);
    spare_ = nullptr;
}

std::unique_ptr<TBrowserView> WebKitEngine::CreateView() {
    // The first view moves into the process started ahead of it.
    auto view = std::make_unique<WebKitView>(*this, spare_);
    DropSpare();
    return view;
}

// Every download goes to the program's own download list: the engine's is
// cancelled before it writes anything.
void WebKitEngine::DownloadStarted(WebKitWebContext*, WebKitDownload* d, gpointer) {
    WebKitURIRequest* r = webkit_download_get_request(d);
    std::string url = r && webkit_uri_request_get_uri(r) ? webkit_uri_request_get_uri(r) : "";
    g_signal_connect(d, "decide-destination", G_CALLBACK(+[](WebKitDownload* dl, char*, gpointer) {
                         webkit_download_cancel(dl);
                         return TRUE;
                     }),
                     nullptr);
    webkit_download_cancel(d);
    WebKitWebView* wv = webkit_download_get_web_view(d);
    auto* v = wv ? static_cast<WebKitView*>(g_object_get_data(G_OBJECT(wv), kViewKey)) : nullptr;
    if (v) v->ReportDownload(url);
}

} // namespace

void OnSpellingMenu(TBrowserView& view,
                    std::function<void(const std::vector<std::string>& guesses)> handler) {
    if (auto* v = dynamic_cast<WebKitView*>(&view)) v->onSpellingMenu = std::move(handler);
}

void AskModuleSets(TBrowserView& view) {
    if (auto* v = dynamic_cast<WebKitView*>(&view)) v->SendInternal(kStatsMsg, nullptr);
}

bool PageTakesKeys(void* widget) {
    if (!widget || !WEBKIT_IS_WEB_VIEW(widget)) return false;
    auto* v = static_cast<WebKitView*>(g_object_get_data(G_OBJECT(widget), kViewKey));
    return v && !v->terminated();
}

void PrewarmWebProcess(TEngine& engine) {
    if (auto* e = dynamic_cast<WebKitEngine*>(&engine)) e->Prewarm();
}

std::unique_ptr<TEngine> CreateWebKitEngine(const TEngineSettings& settings) {
    return std::make_unique<WebKitEngine>(settings);
}

} // namespace zrv
