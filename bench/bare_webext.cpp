// The web-process half of the bare peer the page bridge is measured against:
// page functions that hand their strings straight to a WebKit user message,
// with nothing of the bridge between (no value conversion, origin, limits or
// routing by name). A module of its own, loaded next to the program's
// extension only from the benchmark's extension folder.
#include <jsc/jsc.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>

#include "bare_names.h"

namespace {

using namespace zrv::bench;

// Set once by webkit_web_extension_initialize before any signal can fire; SendStrings needs it to
// turn a page id back into a page.
WebKitWebExtension* gExtension = nullptr;
// The pending callback of zrv_bareAsk, one per page as with ours.
std::map<guint64, JSCValue*> gCallbacks;

// Reverses the packing in OnWindowObjectCleared, where the page id travels as the native
// functions' user data; page id 3 becomes pointer value 3 and back to 3.
guint64 PageIdOf(gpointer data) {
    return static_cast<guint64>(reinterpret_cast<uintptr_t>(data));
}

// If the page is gone by the time the call arrives, nothing is sent. Each of the first n JS values
// is turned into a string and the strings go as one array of strings.
void SendStrings(guint64 pageId, const char* name, GPtrArray* args, guint n) {
    WebKitWebPage* wp = webkit_web_extension_get_page(gExtension, pageId);
    if (!wp) return;
    GVariant* items[16];
    // The items array on the stack holds 16, so a call with 20 arguments sends only the first 16.
    if (n > 16) n = 16;
    for (guint i = 0; i < n; ++i)
        items[i] =
            g_variant_new_take_string(jsc_value_to_string(JSC_VALUE(g_ptr_array_index(args, i))));
    // Fire and forget: no cancellable and no reply callback, so the browser's answer, if any,
    // comes back as a separate message.
    webkit_web_page_send_message_to_view(
        wp, webkit_user_message_new(name, g_variant_new_array(G_VARIANT_TYPE_STRING, items, n)),
        nullptr, nullptr, nullptr);
}

// Every argument is stringified whatever its JS type, and the page always gets true, even when no
// page was found to send from.
JSCValue* BareSend(GPtrArray* args, gpointer data) {
    SendStrings(PageIdOf(data), kBareSendMsg, args, args ? args->len : 0);
    return jsc_value_new_boolean(jsc_context_get_current(), TRUE);
}

// Needs exactly url and callback. A new ask replaces and releases any callback still pending for
// the page, so only the latest ask per page gets the reply. Only the url is sent (n = 1).
JSCValue* BareAsk(GPtrArray* args, gpointer data) {
    JSCContext* c = jsc_context_get_current();
    if (!args || args->len != 2) return jsc_value_new_boolean(c, FALSE);
    // operator[] inserts a null slot the first time a page asks.
    JSCValue*& slot = gCallbacks[PageIdOf(data)];
    if (slot) g_object_unref(slot);
    slot = JSC_VALUE(g_object_ref(g_ptr_array_index(args, 1)));
    SendStrings(PageIdOf(data), kBareAskMsg, args, 1);
    return jsc_value_new_boolean(c, TRUE);
}

// Runs each time a frame's window object is reset in the default script world, so the two
// functions are put back after every load, bound to this page through the id in their user data.
void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* wp, WebKitFrame* frame,
                           gpointer) {
    JSCContext* c = webkit_frame_get_js_context_for_script_world(frame, world);
    if (!c) return;
    gpointer data = reinterpret_cast<gpointer>(static_cast<uintptr_t>(webkit_web_page_get_id(wp)));
    // Variadic: the JS arguments reach BareSend as a GPtrArray of JSCValue, whatever their count.
    JSCValue* send = jsc_value_new_function_variadic(c, "zrv_bareSend", G_CALLBACK(BareSend), data,
                                                     nullptr, JSC_TYPE_VALUE);
    JSCValue* ask = jsc_value_new_function_variadic(c, "zrv_bareAsk", G_CALLBACK(BareAsk), data,
                                                    nullptr, JSC_TYPE_VALUE);
    jsc_context_set_value(c, "zrv_bareSend", send);
    jsc_context_set_value(c, "zrv_bareAsk", ask);
    // Once set on the context the global object holds the functions, so these references and the
    // context reference from the getter are released.
    g_object_unref(send);
    g_object_unref(ask);
    g_object_unref(c);
}

// Takes the two bare names; any other message is left to the program's extension.
gboolean OnUserMessage(WebKitWebPage* wp, WebKitUserMessage* message, gpointer) {
    // Returning FALSE for any other name lets the signal go on to the program's extension.
    const char* name = webkit_user_message_get_name(message);
    const bool command = g_strcmp0(name, kBareCommandMsg) == 0;
    const bool reply = g_strcmp0(name, kBareReplyMsg) == 0;
    if (!command && !reply) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    WebKitFrame* main = webkit_web_page_get_main_frame(wp);
    JSCContext* c = main ? webkit_frame_get_js_context(main) : nullptr;
    // Without a main-frame context the bare message is still claimed but dropped.
    if (!c) return TRUE;
    if (command && params && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING)) {
        // Straight into the page's zrv_bareCommand(text).
        JSCValue* fn = jsc_context_get_value(c, "zrv_bareCommand");
        // If the page defines no zrv_bareCommand the command is ignored; fn is released either
        // way.
        if (jsc_value_is_function(fn)) {
            JSCValue* r = jsc_value_function_call(
                fn, G_TYPE_STRING, g_variant_get_string(params, nullptr), G_TYPE_NONE);
            if (r) g_object_unref(r);
        }
        g_object_unref(fn);
    } else if (reply && params && g_variant_is_of_type(params, G_VARIANT_TYPE("(ii)"))) {
        // A reply with no pending callback is dropped. The slot is cleared before the call, so
        // when the callback asks again (as bareChain does) its new callback is stored and not
        // wiped afterwards.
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
    // Exceptions thrown by the page's functions are cleared here so they do not stay on the
    // context.
    jsc_context_clear_exception(c);
    g_object_unref(c);
    return TRUE;
}

// No user data: the handler reads the page id from the page it is given.
void OnPageCreated(WebKitWebExtension*, WebKitWebPage* wp, gpointer) {
    g_signal_connect(wp, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
}

} // namespace

// WebKit's entry point for the module; the extension is stored before the signals are connected
// because their handlers read it.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    gExtension = extension;
    g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(OnWindowObjectCleared), nullptr);
}
