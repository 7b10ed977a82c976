// Entry point of the web-process extension that hosts the render side of the
// page bridge: pages, frames, contexts and messages turned into calls of the
// render-process handler.
#include <libsoup/soup.h>

#include <map>

#include "bridge/message_names.h"
#include "bridge/rp_handler.h"
#include "fastdial/bm_storage_js.h"
#include "fastdial/favicon_rp.h"
#include "platform/webkit/message_variant.h"
#include "platform/webkit/webext_host.h"

namespace zrv::webkit {

namespace {

struct Extension {
    WebKitWebExtension* ext = nullptr;
    std::unique_ptr<TZrvRPHandler> handler;
    std::map<WebKitWebPage*, std::shared_ptr<WebPage>> pages;
};
Extension* gExt = nullptr;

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

void ApplyPolicy(WebPage& page, GVariant* params) {
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(a(ss)a(ss)as)"))) return;
    TRequestHeaderPolicy p;
    GVariantIter *always, *matching, *prefixes;
    g_variant_get(params, "(a(ss)a(ss)as)", &always, &matching, &prefixes);
    const char *k, *v;
    while (g_variant_iter_next(always, "(&s&s)", &k, &v))
        p.always.emplace_back(k, v);
    while (g_variant_iter_next(matching, "(&s&s)", &k, &v))
        p.matching.emplace_back(k, v);
    while (g_variant_iter_next(prefixes, "&s", &k))
        p.matchPrefixes.emplace_back(k);
    g_variant_iter_free(always);
    g_variant_iter_free(matching);
    g_variant_iter_free(prefixes);
    page.headerPolicy = std::move(p);
}

gboolean OnUserMessage(WebKitWebPage* wp, WebKitUserMessage* message, gpointer) {
    auto page = PageOf(wp);
    if (!page) return FALSE;
    const char* name = webkit_user_message_get_name(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    std::string n = name ? name : "";
    if (n == kHeaderPolicyMsg) {
        ApplyPolicy(*page, params);
    } else if (n == kEchoMsg) {
        webkit_web_page_send_message_to_view(wp, webkit_user_message_new(kEchoMsg, nullptr),
                                             nullptr, nullptr, nullptr);
    } else if (n == kStatsMsg) {
        SweepClosedFrames(page);
        std::string answer =
            std::string(kStatsMsg) + "=" + std::to_string(gExt->handler->moduleMap->size());
        webkit_web_page_send_message_to_view(wp, webkit_user_message_new(answer.c_str(), nullptr),
                                             nullptr, nullptr, nullptr);
    } else if (n == kBurstMsg) {
        int count = params && g_variant_is_of_type(params, G_VARIANT_TYPE_INT32)
                        ? g_variant_get_int32(params)
                        : 0;
        for (int i = 0; i < count; ++i)
            webkit_web_page_send_message_to_view(wp, webkit_user_message_new(kEchoMsg, nullptr),
                                                 nullptr, nullptr, nullptr);
    } else if (auto m = VariantToMessage(name, params)) {
        if (m->GetName() == msg::kLoadEnd) SweepClosedFrames(page);
        try {
            gExt->handler->OnProcessMessageReceived(page, *m);
        } catch (...) {
        }
    }
    return TRUE;
}

gboolean OnSendRequest(WebKitWebPage* wp, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    auto page = PageOf(wp);
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    if (!page || !headers) return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    for (const auto& [k, v] : ApplyHeaderPolicy(page->headerPolicy, uri ? uri : ""))
        soup_message_headers_replace(headers, k.c_str(), v.c_str());
    return FALSE;
}

// The browser's menu needs the selected text, which only the web process knows.
gboolean OnContextMenu(WebKitWebPage* wp, WebKitContextMenu* menu, WebKitWebHitTestResult*,
                       gpointer) {
    WebKitFrame* main = webkit_web_page_get_main_frame(wp);
    std::string selection;
    if (JSCContext* c =
            main ? webkit_frame_get_js_context_for_script_world(main, PrivateWorld()) : nullptr) {
        JSCValue* v = jsc_context_evaluate(c, "String(getSelection ? getSelection() : '')", -1);
        if (v && jsc_value_is_string(v)) {
            char* s = jsc_value_to_string(v);
            selection = s ? s : "";
            g_free(s);
        }
        if (v) g_object_unref(v);
        jsc_context_clear_exception(c);
        g_object_unref(c);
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
    // Ask the view for its request headers: this process may have taken the
    // page over from another one, which had them.
    webkit_web_page_send_message_to_view(wp, webkit_user_message_new(kHelloMsg, nullptr), nullptr,
                                         nullptr, nullptr);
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
    TProcessMessage m = message;
    m.SetOrigin(GetOrigin());
    page->Send(m);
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

void WebPage::Send(const TProcessMessage& m) {
    if (!page_ || !gExt->pages.count(page_)) return;
    webkit_web_page_send_message_to_view(
        page_, webkit_user_message_new(m.GetName().c_str(), MessageToVariant(m)), nullptr, nullptr,
        nullptr);
}

} // namespace zrv::webkit

extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension, const GVariant*) {
    using namespace zrv;
    using namespace zrv::webkit;
    gExt = new Extension;
    gExt->ext = extension;
    gExt->handler = std::make_unique<TZrvRPHandler>(
        [](const TRenderBrowserRef& b, const TJSContextRef& c) {
            return std::make_unique<TBMStorageJS>(b, c);
        },
        [] { return std::make_unique<TZrvFaviconRP>(); });
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(OnWindowObjectCleared), nullptr);
}
