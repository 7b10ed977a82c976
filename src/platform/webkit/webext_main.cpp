// Entry point of the web-process extension that hosts the render side of the
// page bridge: pages, frames, contexts and messages turned into calls of the
// render-process handler.
#include <libsoup/soup.h>

#include <map>

#include "bridge/message_names.h"
#include "bridge/rp_handler.h"
#include "core/log.h"
#include "fastdial/bm_storage_js.h"
#include "fastdial/favicon_rp.h"
#include "platform/webkit/message_variant.h"
#include "platform/webkit/webext_host.h"

namespace zrv::webkit {

namespace {

struct Extension {
    std::unique_ptr<TZrvRPHandler> handler;
    std::map<WebKitWebPage*, std::shared_ptr<WebPage>> pages;
    // The request headers of every view by page identifier. The browser sends
    // them to every web process, and hands them to each new one at its start,
    // so a process that takes a page over has them before its first request.
    std::map<guint64, TRequestHeaderPolicy> headers;
};
Extension* gExt = nullptr;

// Tells this web process apart from others. Not the process id: inside the
// sandbox every web process has its own namespace, where its id is the same.
guint32 ProcessToken() {
    static const guint32 token = g_random_int_range(1, G_MAXINT32);
    return token;
}

std::shared_ptr<WebPage> PageOf(WebKitWebPage* p) {
    auto it = gExt->pages.find(p);
    return it == gExt->pages.end() ? nullptr : it->second;
}

void Release(const std::shared_ptr<WebPage>& page, const std::shared_ptr<WebFrame>& frame) {
    if (!frame->context) return;
    auto ctx = std::move(frame->context);
    frame->context.reset();
    gExt->handler->OnContextReleased(page, frame, ctx);
}

// A removed iframe sends no word; its window only reads as closed from then
// on. Without this sweep a page that keeps swapping iframes (players, ads)
// would pile up module sets until its next main-frame load.
bool IsClosed(JscContext& ctx) {
    JSCValue* global = jsc_context_get_global_object(ctx.get());
    JSCValue* closed = jsc_value_object_get_property(global, "closed");
    bool gone = closed && jsc_value_is_boolean(closed) && jsc_value_to_boolean(closed);
    if (closed) g_object_unref(closed);
    g_object_unref(global);
    jsc_context_clear_exception(ctx.get());
    return gone;
}

void SweepClosedFrames(const std::shared_ptr<WebPage>& page) {
    std::vector<std::shared_ptr<WebFrame>> dead;
    for (auto it = page->frames.begin(); it != page->frames.end();) {
        auto& f = it->second;
        if (!f->IsMain() && (!f->frame() || (f->context && IsClosed(*f->context)))) {
            dead.push_back(f);
            it = page->frames.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& f : dead)
        Release(page, f);
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* wp, WebKitFrame* wf, gpointer) {
    auto page = PageOf(wp);
    if (!page) return;
    auto frame = page->FrameFor(wf);
    Release(page, frame);
    if (frame->IsMain()) {
        // A new main document: the sub-frames of the old one are gone with it.
        for (auto it = page->frames.begin(); it != page->frames.end();) {
            if (it->second != frame) {
                Release(page, it->second);
                it = page->frames.erase(it);
            } else {
                ++it;
            }
        }
    }
    SweepClosedFrames(page);
    JSCContext* c = webkit_frame_get_js_context_for_script_world(wf, world);
    if (!c) return;
    frame->context = std::make_shared<JscContext>(c, frame);
    gExt->handler->OnContextCreated(page, frame, frame->context);
}

// (page id, headers): the view's headers; empty ones drop the entry.
void SetHeaders(GVariant* entry) {
    if (!entry || !g_variant_is_of_type(entry, G_VARIANT_TYPE("(t(a(ss)a(ss)as))"))) return;
    guint64 id = 0;
    GVariant* policy = nullptr;
    g_variant_get(entry, "(t@(a(ss)a(ss)as))", &id, &policy);
    auto p = VariantToPolicy(policy);
    g_variant_unref(policy);
    if (!p) return;
    if (*p == TRequestHeaderPolicy{})
        gExt->headers.erase(id);
    else
        gExt->headers[id] = std::move(*p);
}

gboolean OnExtensionMessage(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), kHeaderPolicyMsg) == 0)
        SetHeaders(webkit_user_message_get_parameters(message));
    return TRUE;
}

gboolean OnUserMessage(WebKitWebPage* wp, WebKitUserMessage* message, gpointer) {
    auto page = PageOf(wp);
    if (!page) return FALSE;
    const char* name = webkit_user_message_get_name(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    if (g_strcmp0(name, kStatsMsg) == 0) {
        SweepClosedFrames(page);
        std::string answer = std::string(kStatsMsg) + "=" +
                             std::to_string(gExt->handler->moduleMap->size()) + ";" +
                             std::to_string(ProcessToken());
        webkit_web_page_send_message_to_view(wp, webkit_user_message_new(answer.c_str(), nullptr),
                                             nullptr, nullptr, nullptr);
    } else if (name && g_str_has_prefix(name, kInternalPrefix)) {
        // Other engine-internal names are for whoever else listens to the page.
        return FALSE;
    } else if (auto m = VariantToMessage(name, params)) {
        if (m->GetName() == msg::kLoadEnd) SweepClosedFrames(page);
        try {
            gExt->handler->OnProcessMessageReceived(page, *m);
        } catch (...) {
            LogInfo(ELogDomain::Bridge, "web process: message " + m->GetName() +
                                            " from the browser failed: " + CurrentExceptionText());
        }
    }
    return TRUE;
}

gboolean OnSendRequest(WebKitWebPage* wp, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    auto policy = gExt->headers.find(webkit_web_page_get_id(wp));
    if (policy == gExt->headers.end()) return FALSE;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (!headers) return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    for (const auto& [k, v] : ApplyHeaderPolicy(policy->second, uri ? uri : ""))
        soup_message_headers_replace(headers, k.c_str(), v.c_str());
    return FALSE;
}

struct FrameSelection {
    std::string text;
    bool focused = false;    // the frame's document has the focus
    bool inSubFrame = false; // its focused element is a frame element
};

// The text selected in one frame, and where its focus is.
FrameSelection SelectionIn(WebKitFrame* frame) {
    FrameSelection out;
    JSCContext* c =
        frame ? webkit_frame_get_js_context_for_script_world(frame, PrivateWorld()) : nullptr;
    if (!c) return out;
    // A text field keeps its selection to itself; the document's selection
    // covers the rest.
    JSCValue* v = jsc_context_evaluate(
        c,
        "(function () { var e = document.activeElement, s;"
        "  if (e && (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA') &&"
        "      typeof e.selectionStart === 'number')"
        "    s = e.value.substring(e.selectionStart, e.selectionEnd);"
        "  else s = String(getSelection());"
        "  var sub = !!e && (e.tagName === 'IFRAME' || e.tagName === 'FRAME');"
        "  return (document.hasFocus() ? '1' : '0') + (sub ? '1' : '0') + s; })()",
        -1);
    if (v && jsc_value_is_string(v)) {
        char* text = jsc_value_to_string(v);
        if (text && text[0] && text[1]) {
            out.focused = text[0] == '1';
            out.inSubFrame = text[1] == '1';
            out.text = text + 2;
        }
        g_free(text);
    }
    if (v) g_object_unref(v);
    jsc_context_clear_exception(c);
    g_object_unref(c);
    return out;
}

// The browser's menu needs the selected text, which only the web process
// knows: the main frame's, unless the focus went into a frame (a right click
// in an iframe gives it the focus), whose selection is then the one meant.
gboolean OnContextMenu(WebKitWebPage* wp, WebKitContextMenu* menu, WebKitWebHitTestResult*,
                       gpointer) {
    FrameSelection main = SelectionIn(webkit_web_page_get_main_frame(wp));
    std::string selection = main.text;
    auto page = PageOf(wp);
    if (page && (main.text.empty() || main.inSubFrame)) {
        std::string first;
        for (auto& [id, f] : page->frames) {
            if (f->IsMain() || !f->frame()) continue;
            FrameSelection inner = SelectionIn(f->frame());
            if (inner.text.empty()) continue;
            if (inner.focused) {
                first = std::move(inner.text);
                break;
            }
            if (first.empty()) first = std::move(inner.text);
        }
        if (!first.empty()) selection = std::move(first);
    }
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert(&dict, kSelectionKey, "s", selection.c_str());
    webkit_context_menu_set_user_data(menu, g_variant_dict_end(&dict));
    return FALSE;
}

void OnPageGone(gpointer, GObject* gone) {
    auto* wp = reinterpret_cast<WebKitWebPage*>(gone);
    auto page = PageOf(wp);
    if (!page) return;
    for (auto& [id, frame] : page->frames)
        Release(page, frame);
    page->frames.clear();
    gExt->handler->OnBrowserDestroyed(page);
    page->Detach();
    gExt->pages.erase(wp);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* wp, gpointer) {
    auto page = std::make_shared<WebPage>(wp);
    gExt->pages[wp] = page;
    g_object_weak_ref(G_OBJECT(wp), OnPageGone, nullptr);
    g_signal_connect(wp, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
    g_signal_connect(wp, "send-request", G_CALLBACK(OnSendRequest), nullptr);
    g_signal_connect(wp, "context-menu", G_CALLBACK(OnContextMenu), nullptr);
    gExt->handler->OnBrowserCreated(page);
}

} // namespace

// ---------------------------------------------------------------- frames and pages

WebFrame::WebFrame(WebKitFrame* f, std::weak_ptr<WebPage> page)
    : frame_(f), page_(std::move(page)), main_(webkit_frame_is_main_frame(f)) {
    g_object_weak_ref(G_OBJECT(f), Gone, this);
}

WebFrame::~WebFrame() {
    if (frame_) g_object_weak_unref(G_OBJECT(frame_), Gone, this);
}

void WebFrame::Gone(gpointer self, GObject*) {
    static_cast<WebFrame*>(self)->frame_ = nullptr;
}

std::string WebFrame::GetURL() const {
    const char* u = frame_ ? webkit_frame_get_uri(frame_) : nullptr;
    return u ? u : "";
}

std::string WebFrame::GetOrigin() const {
    const char* u = frame_ ? webkit_frame_get_uri(frame_) : nullptr;
    if (!u) return "";
    if (originUrl_ != u) {
        originUrl_ = u;
        origin_ = OriginOfUrl(originUrl_);
    }
    return origin_;
}

void WebFrame::SendProcessMessage(const TProcessMessage& message) {
    auto page = page_.lock();
    if (!page || !frame_) return;
    page->Send(message, GetOrigin());
}

WebPage::WebPage(WebKitWebPage* page)
    : page_(page), id_(static_cast<int32_t>(webkit_web_page_get_id(page))) {}

WebPage::~WebPage() = default;

TRenderFrameRef WebPage::GetMainFrame() {
    WebKitFrame* f = page_ ? webkit_web_page_get_main_frame(page_) : nullptr;
    return f ? FrameFor(f) : nullptr;
}

std::shared_ptr<WebFrame> WebPage::FrameFor(WebKitFrame* f) {
    auto& slot = frames[webkit_frame_get_id(f)];
    if (!slot || slot->frame() != f) slot = std::make_shared<WebFrame>(f, weak_from_this());
    return slot;
}

void WebPage::Send(const TProcessMessage& m, const std::string& origin) {
    if (!page_) return;
    webkit_web_page_send_message_to_view(
        page_, webkit_user_message_new(m.GetName().c_str(), MessageToVariant(m, origin)), nullptr,
        nullptr, nullptr);
}

} // namespace zrv::webkit

extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                               const GVariant* constData) {
    using namespace zrv;
    using namespace zrv::webkit;
    gExt = new Extension;
    // GLib hands the start data over as const but reads it like any other.
    auto* data = const_cast<GVariant*>(constData);
    const bool dict = data && g_variant_is_of_type(data, G_VARIANT_TYPE_VARDICT);
    GVariant* sites = dict ? g_variant_lookup_value(data, kInitSitesKey, nullptr) : nullptr;
    gExt->handler = std::make_unique<TZrvRPHandler>(
        VariantToSites(sites),
        [](const TRenderBrowserRef& b, const TJSContextRef& c) {
            return std::make_unique<TBMStorageJS>(b, c);
        },
        [] { return std::make_unique<TZrvFaviconRP>(); });
    if (sites) g_variant_unref(sites);
    if (dict) {
        if (GVariant* all = g_variant_lookup_value(data, kInitHeadersKey, nullptr)) {
            GVariantIter it;
            g_variant_iter_init(&it, all);
            while (GVariant* entry = g_variant_iter_next_value(&it)) {
                SetHeaders(entry);
                g_variant_unref(entry);
            }
            g_variant_unref(all);
        }
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
    g_signal_connect(extension, "user-message-received", G_CALLBACK(OnExtensionMessage), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(OnWindowObjectCleared), nullptr);
}
