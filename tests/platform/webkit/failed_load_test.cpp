// A page that cannot be loaded keeps the address it was opened on, in the address field and in the
// saved tabs.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>

#include "browser/fake_page_features.h"
#include "browser/frame_browser.h"
#include "platform/webkit/webkit_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

TEST(FailedLoad, KeepsTheAddressAndShowsAPageSayingSo) {
    if (!test::InitGtk()) GTEST_SKIP() << "no display";
    test::TempHome home;
    // https goes through a proxy nobody answers at, as on a machine whose
    // proxy is down; http straight to a closed port.
    const std::string proxy = "http://127.0.0.1:" + std::to_string(test::ClosedPort());
    setenv("https_proxy", proxy.c_str(), 1);
    auto engine = CreateWebKitEngine({home.file("cache"), "ru", ZRV_RUN_DIR});
    auto shown = std::make_unique<test::OffscreenBox>();
    GtkWidget* box = shown->box;
    for (const std::string& url :
         {"http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/page",
          std::string("https://vk.com/")}) {
        test::RecordedPageFeatures features;
        TFrameBrowser frame(*engine, features, "vk.test", "m.vk.test", home.file("favicons"));
        std::string title;
        bool loading = true;
        frame.onViewCreated = [box](TFrameBrowser*, TBrowserView* v) {
            gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(v->GetWidget()), TRUE, TRUE, 0);
            gtk_widget_show(GTK_WIDGET(v->GetWidget()));
        };
        frame.onTitleChange = [&](TFrameBrowser*, const std::string& t) { title = t; };
        frame.Initialize();
        frame.view()->onLoadingStateChange = [&](TBrowserView*, bool l, bool, bool) {
            loading = l;
        };
        frame.GoToUrl(url);
        ASSERT_TRUE(test::PumpUntil([&] { return !loading && !title.empty(); }, 30s))
            << url << " shows \"" << title << "\" at " << frame.GetUrl()
            << (loading ? ", loading" : "");
        test::PumpFor(500ms);
        EXPECT_EQ(frame.GetUrl(), url);
        EXPECT_EQ(title, kLoadFailedTitle) << url;
    }
    unsetenv("https_proxy");
    shown.reset();
    engine.reset();
}

} // namespace
} // namespace zrv
