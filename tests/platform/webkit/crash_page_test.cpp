// A tab whose web process dies shows the crash page with a reload link, while other tabs go on.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <atomic>

#include "browser/fake_page_features.h"
#include "browser/frame_browser.h"
#include "platform/webkit/webkit_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// Title the crash page carries; the first test waits for it in the reported title, the second
// looks for it inside the generated HTML.
const char* const kCrashTitle = "Страница аварийно завершилась";

// A browser frame on the real engine, placed in a box of the test window.
struct Tab {
    // Declared before frame, so it is already built when frame's constructor receives it, since
    // members are initialized in declaration order.
    test::RecordedPageFeatures features;
    TFrameBrowser frame;
    std::string title;
    Tab(TEngine& engine, GtkWidget* box, const std::string& favicons)
        : frame(engine, features, "vk.test", "m.vk.test", favicons) {
        // Each view the frame creates is packed into the shared box and shown, so both tabs live
        // in the same container.
        frame.onViewCreated = [box](TFrameBrowser*, TBrowserView* v) {
            gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(v->GetWidget()), TRUE, TRUE, 0);
            gtk_widget_show(GTK_WIDGET(v->GetWidget()));
        };
        // Captures this, so the last reported title is what the PumpUntil conditions below compare
        // against.
        frame.onTitleChange = [this](TFrameBrowser*, const std::string& t) { title = t; };
        frame.Initialize();
    }
};

TEST(CrashPage, OnlyTheCrashedTabShowsItAndItsLinkLoadsThePageAgain) {
    if (!test::InitGtk()) GTEST_SKIP() << "no display";
    test::TempHome home;
    test::LocalServer site;
    // With at most one request per kept-alive connection, every request the engine makes is served
    // on a connection of its own.
    site.server().set_keep_alive_max_count(1);
    // Atomic because the handlers run on the server's threads while the test thread reads the
    // counts.
    std::atomic<int> hitsA{0}, hitsB{0};
    auto page = [](const char* title) {
        return std::string("<html><head><meta charset='utf-8'><title>") + title +
               "</title></head><body>" + title + "</body></html>";
    };
    site.server().Get("/a", [&](const httplib::Request&, httplib::Response& r) {
        ++hitsA;
        r.set_content(page("Страница A"), "text/html; charset=utf-8");
    });
    site.server().Get("/b", [&](const httplib::Request&, httplib::Response& r) {
        ++hitsB;
        r.set_content(page("Страница B"), "text/html; charset=utf-8");
    });
    site.Start();

    auto engine = CreateWebKitEngine({home.file("cache"), "ru", ZRV_RUN_DIR});
    {
        test::OffscreenBox shown;
        GtkWidget* box = shown.box;
        Tab a(*engine, box, home.file("favicons")), b(*engine, box, home.file("favicons"));
        const std::string urlA = site.url("/a");
        a.frame.GoToUrl(urlA);
        b.frame.GoToUrl(site.url("/b"));
        ASSERT_TRUE(test::PumpUntil(
            [&] { return a.title == "Страница A" && b.title == "Страница B"; }, 30s));

        auto* wv = WEBKIT_WEB_VIEW(a.frame.view()->GetWidget());
        // Kills only the web process behind tab a's view; a is expected to show the crash page
        // while b keeps its page.
        webkit_web_view_terminate_web_process(wv);
        ASSERT_TRUE(test::PumpUntil([&] { return a.title == kCrashTitle; }, 20s))
            << "the crashed tab shows: " << a.title;
        EXPECT_EQ(a.frame.GetUrl(), urlA) << "the address stays the page's";
        // Still 1: showing the crash page made no request for /a.
        EXPECT_EQ(hitsA, 1) << "the crash page does not ask for the page by itself";

        // The other tab still works.
        EXPECT_EQ(b.title, "Страница B");
        // An address other than b's first one, so hitsB reaching 2 shows b still loads pages after
        // a's process died.
        b.frame.GoToUrl(site.url("/b?again"));
        ASSERT_TRUE(test::PumpUntil([&] { return hitsB >= 2; }, 20s));

        // The crash page's link loads the page again in a new process.
        a.frame.view()->ExecuteJavaScript("document.getElementById('reload').click()",
                                          "about:test.js", 0);
        ASSERT_TRUE(test::PumpUntil([&] { return a.title == "Страница A"; }, 20s))
            << "after the reload link the tab shows: " << a.title;
        // The second request for /a comes from clicking the crash page's reload link.
        EXPECT_EQ(hitsA, 2);
        EXPECT_EQ(b.title, "Страница B");
    }
    // Released after the scope has destroyed both tabs and their box.
    engine.reset();
}

// CrashPageHtml is called directly, with no display: the address must appear in href with &,
// quotes and angle brackets escaped, and an empty or javascript: address gets no reload link while
// the page still carries the crash title.
TEST(CrashPage, LinkIsEscapedAndLeftOutForUnusableAddresses) {
    const std::string page = TFrameBrowser::CrashPageHtml("http://h/?a=1&b=\"x\"<y>");
    EXPECT_NE(page.find("href=\"http://h/?a=1&amp;b=&quot;x&quot;&lt;y&gt;\""), std::string::npos)
        << page;
    EXPECT_NE(page.find("Перезагрузить"), std::string::npos);
    for (const char* url : {"", "javascript:alert(1)"}) {
        const std::string p = TFrameBrowser::CrashPageHtml(url);
        EXPECT_EQ(p.find("Перезагрузить"), std::string::npos) << url;
        EXPECT_NE(p.find(kCrashTitle), std::string::npos);
    }
}

} // namespace
} // namespace zrv
