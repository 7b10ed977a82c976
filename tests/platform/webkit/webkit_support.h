// A real WebKit view in an offscreen window, its page messages recorded, and
// helpers to wait for them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/engine.h"
#include "platform/webkit/browser_engine.h"
#include "support/test_support.h"

namespace zrv::test {

class WebKitHarness {
public:
    // `sites`: the pages that get page functions (none by default).
    explicit WebKitHarness(const std::string& cacheDir, TPageSites sites = {}) {
        engine = CreateWebKitEngine({cacheDir, "ru", ZRV_RUN_DIR, std::move(sites)});
        window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        view = engine->CreateView();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->GetWidget()));
        gtk_widget_show_all(window);
        view->onProcessMessage = [this](TBrowserView* v, const TProcessMessage& m) {
            received.push_back(m);
            return onMessage ? onMessage(v, m) : false;
        };
        view->onLoadEnd = [this](TBrowserView*, int status) {
            ++loads;
            lastStatus = status;
            if (onLoadEnd) onLoadEnd(status);
        };
    }
    ~WebKitHarness() {
        view.reset();
        gtk_widget_destroy(window);
        engine.reset();
    }

    // Loads and waits for the load end; returns its HTTP status (-1: none came).
    int Load(const std::string& url) {
        int before = loads;
        view->LoadURL(url);
        return PumpUntil([&] { return loads > before; }, std::chrono::seconds(20)) ? lastStatus
                                                                                   : -1;
    }
    void Run(const std::string& js) { view->ExecuteJavaScript(js, "about:test.js", 0); }

    int count(const std::string& name) const {
        int n = 0;
        for (const auto& m : received)
            n += m.GetName() == name;
        return n;
    }
    // Waits for the n-th message of that name (1-based); nullptr when none came.
    const TProcessMessage* WaitFor(const std::string& name, int n = 1, int ms = 10000) {
        if (!PumpUntil([&] { return count(name) >= n; }, std::chrono::milliseconds(ms)))
            return nullptr;
        int seen = 0;
        for (const auto& m : received)
            if (m.GetName() == name && ++seen == n) return &m;
        return nullptr;
    }

    std::unique_ptr<TEngine> engine;
    GtkWidget* window = nullptr;
    std::unique_ptr<TBrowserView> view;
    std::vector<TProcessMessage> received;
    std::function<bool(TBrowserView*, const TProcessMessage&)> onMessage;
    std::function<void(int)> onLoadEnd;
    int loads = 0;
    int lastStatus = 0;
};

// Messages between a view and its web process outside the page bridge: the
// engine's own (which the view leaves to other listeners) and those of the
// benchmark's bare peer.
inline void SendRawMessage(TBrowserView& view, const char* name, GVariant* params) {
    webkit_web_view_send_message_to_page(WEBKIT_WEB_VIEW(view.GetWidget()),
                                         webkit_user_message_new(name, params), nullptr, nullptr,
                                         nullptr);
}

// The one handler of such messages arriving at the view, with their name
// and parameters (nullptr: none from now on).
using RawMessageHandler = std::function<void(const std::string& name, GVariant* params)>;
inline void OnRawMessage(TBrowserView& view, RawMessageHandler handler) {
    static const char* const kKey = "zrv-test-raw-handler";
    GObject* widget = G_OBJECT(view.GetWidget());
    if (!g_object_get_data(widget, "zrv-test-raw-connected")) {
        g_object_set_data(widget, "zrv-test-raw-connected", widget);
        g_signal_connect(
            widget, "user-message-received",
            G_CALLBACK(+[](WebKitWebView* v, WebKitUserMessage* m, gpointer) -> gboolean {
                auto* h = static_cast<RawMessageHandler*>(g_object_get_data(G_OBJECT(v), kKey));
                const char* name = webkit_user_message_get_name(m);
                if (!h || !*h || !name) return FALSE;
                (*h)(name, webkit_user_message_get_parameters(m));
                return TRUE;
            }),
            nullptr);
    }
    g_object_set_data_full(widget, kKey, new RawMessageHandler(std::move(handler)),
                           [](gpointer h) { delete static_cast<RawMessageHandler*>(h); });
}

// GTK needs a display; the tests run under Xvfb (./dev test starts one).
inline bool InitGtk() {
    static bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

// An offscreen window with a row box that takes the views of browser frames.
struct OffscreenBox {
    GtkWidget* window = gtk_offscreen_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    OffscreenBox() {
        gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
        gtk_container_add(GTK_CONTAINER(window), box);
        gtk_widget_show_all(window);
    }
    ~OffscreenBox() { gtk_widget_destroy(window); }
    OffscreenBox(const OffscreenBox&) = delete;
    OffscreenBox& operator=(const OffscreenBox&) = delete;
};

} // namespace zrv::test
