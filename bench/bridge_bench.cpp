// The page bridge between the real processes against a bare WebKit user
// message echo between the same view and web process.
//
// Both sides start from the page's JavaScript and end in the browser process
// (or, for the round trip, back in a page callback):
//   ours:  page function zrvpc_NewTrack('artist', 'title') -> JS values to
//          message arguments, page limits, the frame's origin, the wire form
//          -> WebKit user message -> browser: decoding, limits, the browser
//          frame's dispatch by name with its origin check (TZrvPageMessages).
//          Round trip: ZRV_WebMp3Info(url, callback) -> "mp3_Request" -> the
//          browser answers "mp3_Done" (1000, 0) -> the render side routes it
//          to the context's modules -> the callback, which asks again.
//   bare:  page function zrv_bareSend('artist', 'title'), a JSC native
//          function of a second web-process module (bare_webext.cpp, loaded
//          only from the bench's extension folder) that puts its strings into
//          a WebKit user message and sends it -> browser: counts it.
//          Round trip: zrv_bareAsk(url, callback) keeps the callback and sends
//          the url -> the browser answers with two ints -> the module calls
//          the callback directly.
// Each burst or chain is started by one bare message from the browser that
// calls the page's zrv_bareCommand, in the same page, served as the VK site
// from a local server (only VK pages get our page functions).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "bare_names.h"
#include "bridge/message_names.h"
#include "bridge/page_messages.h"
#include "platform/webkit/browser_engine.h"
#include "platform/webkit/webkit_support.h"

namespace {

using namespace zrv;
using namespace zrv::bench;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 200;

// The page: a burst of page-function calls, or a chain of MP3 requests each
// sent from the callback of the one before, on the browser's word; the same
// for the bare peer.
const char* const kPage = R"(<!DOCTYPE html><html><body><script>
var left = 0;
function chain() {
  ZRV_WebMp3Info('http://127.0.0.1/a.mp3', function () {
    if (--left > 0) chain(); else zrvpc_NewTrack('done', '');
  });
}
var bareLeft = 0;
function bareChain() {
  zrv_bareAsk('http://127.0.0.1/a.mp3', function () {
    if (--bareLeft > 0) bareChain(); else zrv_bareSend('done', '');
  });
}
function zrv_bareCommand(cmd) {
  var n = parseInt(cmd.substr(1));
  if (cmd[0] === 'b') { for (var i = 0; i < n; i++) zrvpc_NewTrack('artist', 'title'); }
  else if (cmd[0] === 'c') { left = n; chain(); }
  else if (cmd[0] === 'B') { for (var i = 0; i < n; i++) zrv_bareSend('artist', 'title'); }
  else { bareLeft = n; bareChain(); }
}
</script></body></html>)";

bool Pump(const std::function<bool()>& done,
          std::chrono::seconds limit = std::chrono::seconds(30)) {
    auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end) return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

// The program's extension and the bare peer's module side by side.
std::string ExtensionDir() {
    if (const char* d = getenv("ZRV_WEBEXT_DIR")) return d;
    return ZRV_BENCH_WEBEXT_DIR;
}

// One browser process side: an engine and a view with the page loaded.
struct Rig {
    std::string cache;
    test::LocalServer site;
    std::unique_ptr<TEngine> engine;
    std::unique_ptr<TBrowserView> view;
    GtkWidget* window = nullptr;
    // Every page message takes the browser frame's path: decoding, the size
    // and origin checks, the dispatch by name. (The local server is no VK
    // site to the browser frame, so no event follows; the counting is done
    // on arrival.)
    TZrvPageMessages pageMessages{TVKSite{"vk.com"}};
    int tracks = 0, requests = 0, done = 0, bare = 0, bareAsks = 0;
    bool ok = false;
    bool broken = false; // a burst or chain did not arrive whole

    Rig() {
        if (!gtk_init_check(nullptr, nullptr)) return;
        char tmpl[] = "/tmp/zrv-bench-XXXXXX";
        cache = mkdtemp(tmpl);
        // WebKit keeps connections open; the server would wait them out when it stops.
        site.server().set_keep_alive_max_count(1);
        site.server().Get("/page.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(kPage, "text/html");
        });
        site.Start();
        engine = CreateWebKitEngine(
            {cache, "ru", ExtensionDir(), TPageSites{TVKSite{"127.0.0.1", true, site.port()}, ""}});
        window = gtk_offscreen_window_new();
        view = engine->CreateView();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view->GetWidget()));
        gtk_widget_show_all(window);
        view->onProcessMessage = [this](TBrowserView* v, const TProcessMessage& m) {
            if (m.GetName() == msg::kMp3Request) {
                // Answered at once: the round trip without the network.
                ++requests;
                TProcessMessage answer(msg::kMp3Done);
                answer.SetInt(0, 1000);
                answer.SetInt(1, 0);
                v->SendProcessMessage(answer);
                return true;
            }
            bool taken = pageMessages.putMessage(m, v->GetURL());
            if (m.GetName() == msg::kPcNewTrack) {
                if (m.GetString(0) == "done")
                    ++done;
                else
                    ++tracks;
            }
            return taken;
        };
        test::OnRawMessage(*view, [this](const std::string& name, GVariant*) {
            if (name == kBareAskMsg) {
                ++bareAsks;
                test::SendRawMessage(*view, kBareReplyMsg, g_variant_new("(ii)", 1000, 0));
            } else if (name == kBareSendMsg) {
                ++bare;
            }
        });
        bool loaded = false;
        view->onLoadEnd = [&](TBrowserView*, int status) { loaded = status == 200; };
        view->LoadURL(site.url("/page.html"));
        ok = Pump([&] { return loaded; });
        view->onLoadEnd = nullptr;
    }
    ~Rig() {
        view.reset();
        if (window) gtk_widget_destroy(window);
        engine.reset();
        std::error_code ec;
        if (!cache.empty()) std::filesystem::remove_all(cache, ec);
    }

    void Command(const std::string& cmd) {
        test::SendRawMessage(*view, kBareCommandMsg, g_variant_new_string(cmd.c_str()));
    }
    double Burst() {
        tracks = 0;
        auto t0 = Clock::now();
        Command("b" + std::to_string(kBatch));
        broken |= !Pump([&] { return tracks >= kBatch; });
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    double BareBurst() {
        bare = 0;
        auto t0 = Clock::now();
        Command("B" + std::to_string(kBatch));
        broken |= !Pump([&] { return bare >= kBatch; });
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    double Chain() {
        done = requests = 0;
        auto t0 = Clock::now();
        Command("c" + std::to_string(kBatch));
        broken |= !Pump([&] { return done >= 1; }) || requests != kBatch;
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    double BareChain() {
        bare = bareAsks = 0;
        auto t0 = Clock::now();
        Command("C" + std::to_string(kBatch));
        // Ends with the closing zrv_bareSend('done', '').
        broken |= !Pump([&] { return bare >= 1; }) || bareAsks != kBatch;
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Both variants run in turn within each iteration, so drift of the machine
// hits them alike; the counters give per-message medians and their ratio.
void Compare(benchmark::State& state, double (Rig::*ours)(), double (Rig::*bare)(),
             const char* unit) {
    Rig& rig = TheRig();
    if (!rig.ok) {
        state.SkipWithError("no display or the page did not load");
        return;
    }
    std::vector<double> a, b;
    for (auto _ : state) {
        double t = (rig.*ours)();
        a.push_back(t);
        b.push_back((rig.*bare)());
        state.SetIterationTime(t);
    }
    if (rig.broken) {
        state.SkipWithError("a burst or chain did not arrive whole");
        return;
    }
    double ma = Median(a) / kBatch, mb = Median(b) / kBatch;
    state.counters[std::string("ours_") + unit] = ma * 1e6;
    state.counters[std::string("bare_") + unit] = mb * 1e6;
    state.counters["ours_per_s"] = 1 / ma;
    state.counters["bare_per_s"] = 1 / mb;
    state.counters["ratio"] = ma / mb;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
}

void BM_PageToNative(benchmark::State& state) {
    Compare(state, &Rig::Burst, &Rig::BareBurst, "us_per_msg");
}
void BM_RoundTrip(benchmark::State& state) {
    Compare(state, &Rig::Chain, &Rig::BareChain, "us_per_trip");
}

BENCHMARK(BM_PageToNative)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace
