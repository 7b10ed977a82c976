// The bare peer the page bridge is measured against: page functions that hand
// their strings straight to a WebKit user message, with nothing of the bridge
// between (no value conversion, origin, limits or routing by name).
#include "platform/webkit/message_variant.h"
#include "platform/webkit/webext_host.h"

#include <cstdint>
#include <map>

namespace zrv::webkit {

namespace {

// The pending callback of zrv_bareAsk, one per page as with ours.
std::map<guint64, JSCValue*> gCallbacks;

guint64 PageIdOf(gpointer data) {
    return static_cast<guint64>(reinterpret_cast<uintptr_t>(data));
}

void SendStrings(guint64 pageId, const char* name, GPtrArray* args, guint n) {
    WebKitWebPage* wp = BareExtensionPage(pageId);
    if (!wp) return;
    GVariant* items[16];
    if (n > 16) n = 16;
    for (guint i = 0; i < n; ++i)
        items[i] =
            g_variant_new_take_string(jsc_value_to_string(JSC_VALUE(g_ptr_array_index(args, i))));
    webkit_web_page_send_message_to_view(
        wp, webkit_user_message_new(name, g_variant_new_array(G_VARIANT_TYPE_STRING, items, n)),
        nullptr, nullptr, nullptr);
}

// zrv_bareSend(strings...): one bare message "zrv:bare" with the strings.
JSCValue* BareSend(GPtrArray* args, gpointer data) {
    SendStrings(PageIdOf(data), kBareSendMsg, args, args ? args->len : 0);
    return jsc_value_new_boolean(jsc_context_get_current(), TRUE);
}

// zrv_bareAsk(url, callback): "zrv:bareAsk" with the url; the answer calls back.
JSCValue* BareAsk(GPtrArray* args, gpointer data) {
    JSCContext* c = jsc_context_get_current();
    if (!args || args->len != 2) return jsc_value_new_boolean(c, FALSE);
    JSCValue*& slot = gCallbacks[PageIdOf(data)];
    if (slot) g_object_unref(slot);
    slot = JSC_VALUE(g_object_ref(g_ptr_array_index(args, 1)));
    SendStrings(PageIdOf(data), kBareAskMsg, args, 1);
    return jsc_value_new_boolean(c, TRUE);
}

} // namespace

void InstallBarePeer(JSCContext* c, guint64 pageId) {
    gpointer data = reinterpret_cast<gpointer>(static_cast<uintptr_t>(pageId));
    JSCValue* send = jsc_value_new_function_variadic(c, "zrv_bareSend", G_CALLBACK(BareSend), data,
                                                     nullptr, JSC_TYPE_VALUE);
    JSCValue* ask = jsc_value_new_function_variadic(c, "zrv_bareAsk", G_CALLBACK(BareAsk), data,
                                                    nullptr, JSC_TYPE_VALUE);
    jsc_context_set_value(c, "zrv_bareSend", send);
    jsc_context_set_value(c, "zrv_bareAsk", ask);
    g_object_unref(send);
    g_object_unref(ask);
}

bool BareMessage(WebKitWebPage* wp, const char* name, GVariant* params) {
    bool command = g_strcmp0(name, kBareCommandMsg) == 0;
    bool reply = g_strcmp0(name, kBareReplyMsg) == 0;
    if (!command && !reply) return false;
    WebKitFrame* main = webkit_web_page_get_main_frame(wp);
    JSCContext* c = main ? webkit_frame_get_js_context(main) : nullptr;
    if (!c) return true;
    if (command && params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) {
        // Straight into the page's zrv_bareCommand(text).
        JSCValue* fn = jsc_context_get_value(c, "zrv_bareCommand");
        if (jsc_value_is_function(fn)) {
            JSCValue* r = jsc_value_function_call(fn, G_TYPE_STRING,
                                                  g_variant_get_string(params, nullptr), G_TYPE_NONE);
            if (r) g_object_unref(r);
        }
        g_object_unref(fn);
    } else if (reply && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(ii)"))) {
        auto it = gCallbacks.find(webkit_web_page_get_id(wp));
        if (it != gCallbacks.end() && it->second) {
            JSCValue* cb = it->second;
            it->second = nullptr;
            gint32 a = 0, b = 0;
            g_variant_get(params, "(ii)", &a, &b);
            JSCValue* r = jsc_value_function_call(cb, G_TYPE_INT, a, G_TYPE_INT, b, G_TYPE_NONE);
            if (r) g_object_unref(r);
            g_object_unref(cb);
        }
    }
    jsc_context_clear_exception(c);
    g_object_unref(c);
    return true;
}

} // namespace zrv::webkit
