// Browser comforts on the real engine: find in page counts matches, zoom is kept per host across a
// restart, load progress reaches the end; the tab's find and permission bars in a window.
#include <gtest/gtest.h>

#include "browser/fake_page_features.h"
#include "browser/frame_browser.h"
#include "browser/frame_browser_view.h"
#include "browser/navbar_view.h"
#include "browser/permission_store.h"
#include "browser/widget_shot.h"
#include "browser/zoom_store.h"
#include "platform/webkit/webkit_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// One page with known matches: "Кот" twice, "кот" once, "КОТ" inside "КОТЁНОК" and "dog" once; the
// find tests count against it.
const char* const kText = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>Кошки</title>"
                          "</head><body><p>Кот спит. Кот ест.</p><p>Рыжий кот и КОТЁНОК.</p>"
                          "<p>dog</p></body></html>";

// The one-page site most tests here need.
void ServeText(test::LocalServer& srv) {
    srv.server().Get("/", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(kText, "text/html; charset=utf-8");
    });
    srv.Start();
}

TEST(FindInPage, CountsMatchesWithoutCaseAndReportsNone) {
    if (!test::InitGtk()) GTEST_SKIP() << "no display";
    test::TempHome home;
    test::LocalServer srv;
    ServeText(srv);
    test::WebKitHarness h(home.file("cache"));
    std::vector<double> progress;
    // Every progress report is recorded so the test can check that the last one, once Load has
    // returned, is the full 1.0.
    h.view->onLoadProgress = [&](TBrowserView*, double p) { progress.push_back(p); };
    ASSERT_EQ(200, h.Load(srv.url("/")));
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(1.0, progress.back()) << "a finished load ends at the full bar";

    int count = -1;
    h.view->onFindResult = [&](TBrowserView*, int n) { count = n; };
    // Sets count to -1 before each search so a result left from the previous search cannot end the
    // wait; only a reported n >= 0 does.
    auto find = [&](const std::string& text, bool forward = true) {
        count = -1;
        h.view->Find(text, forward);
        EXPECT_TRUE(test::PumpUntil([&] { return count >= 0; }, 10s)) << text;
        return count;
    };
    EXPECT_EQ(4, find("кот")); // "Кот" twice, "кот", and "КОТ" inside a word
    EXPECT_EQ(4, find("кот", false)) << "stepping back keeps the count";
    EXPECT_EQ(3, find("Кот ")); // the space ends the word: not the kitten
    EXPECT_EQ(0, find("собака"));
    // Case is ignored for Latin letters too: "DOG" finds the single "dog".
    EXPECT_EQ(1, find("DOG"));
    // An empty search still answers, with 0, instead of leaving the wait to time out.
    EXPECT_EQ(0, find(""));
    h.view->FindFinish();
}

// A tab whose page zoom is remembered in `path`, as the tab manager sets one up.
struct ZoomTab {
    // Declared before frame, so it exists when frame is given its address and is destroyed after
    // frame; it reads and writes the levels in path.
    TZoomStore store;
    test::RecordedPageFeatures features;
    TFrameBrowser frame;
    test::OffscreenBox box;
    bool loading = true;
    // Last zoom the frame reported through onZoomChange, compared with the engine's own value.
    double shown = 1.0;
    ZoomTab(TEngine& engine, const std::string& path, const std::string& icons)
        : store(path), frame(engine, features, "vk.test", "m.vk.test", icons) {
        frame.ZoomStore = &store;
        GtkWidget* b = box.box;
        frame.onViewCreated = [b](TFrameBrowser*, TBrowserView* v) {
            gtk_box_pack_start(GTK_BOX(b), GTK_WIDGET(v->GetWidget()), TRUE, TRUE, 0);
            gtk_widget_show(GTK_WIDGET(v->GetWidget()));
        };
        frame.onNavStateChange = [this](TFrameBrowser*, bool l, bool, bool) { loading = l; };
        frame.onZoomChange = [this](TFrameBrowser*, double z) { shown = z; };
        frame.Initialize();
    }
    bool Open(const std::string& url) {
        frame.GoToUrl(url);
        // True only when loading has stopped on exactly the requested URL, so a redirect or a
        // failed load makes Open return false after 30 s.
        return test::PumpUntil([&] { return !loading && frame.GetUrl() == url; }, 30s);
    }
    double EngineZoom() const { return frame.view()->GetZoom(); }
};

TEST(PageZoom, KeptPerHostAcrossARestart) {
    if (!test::InitGtk()) GTEST_SKIP() << "no display";
    test::TempHome home;
    test::LocalServer srv;
    ServeText(srv);
    const std::string port = std::to_string(srv.port());
    // The same server under two host names, so per-host zoom gives them separate levels though
    // they share port and page.
    const std::string a = "http://127.0.0.1:" + port + "/", b = "http://localhost:" + port + "/";
    const std::string path = home.file("zoom.jso");
    {
        auto engine = CreateWebKitEngine({home.file("cache"), "ru", ZRV_RUN_DIR});
        ZoomTab tab(*engine, path, home.file("icons"));
        ASSERT_TRUE(tab.Open(a));
        // Two steps in from 1.0 give 1.25, checked both in the engine and in the level the frame
        // reported.
        tab.frame.Zoom(1);
        tab.frame.Zoom(1);
        EXPECT_NEAR(1.25, tab.EngineZoom(), 1e-6);
        EXPECT_NEAR(1.25, tab.shown, 1e-6);
        ASSERT_TRUE(tab.Open(b));
        EXPECT_NEAR(1.0, tab.EngineZoom(), 1e-6) << "another host keeps its own size";
        // One step out on localhost; it is checked only after the restart, where it reads 0.9.
        tab.frame.Zoom(-1);
        ASSERT_TRUE(tab.Open(a));
        EXPECT_NEAR(1.25, tab.EngineZoom(), 1e-6) << "back on the zoomed host";
    }
    auto engine = CreateWebKitEngine({home.file("cache"), "ru", ZRV_RUN_DIR});
    ZoomTab tab(*engine, path, home.file("icons"));
    ASSERT_TRUE(tab.Open(a));
    EXPECT_NEAR(1.25, tab.EngineZoom(), 1e-6);
    ASSERT_TRUE(tab.Open(b));
    EXPECT_NEAR(0.9, tab.EngineZoom(), 1e-6);
    // Zoom(0) returns to 1.0, and a store opened afresh from path then gives 1.0 for localhost, so
    // the reset reached the file.
    tab.frame.Zoom(0);
    EXPECT_NEAR(1.0, tab.EngineZoom(), 1e-6);
    EXPECT_NEAR(1.0, TZoomStore(path).Level("localhost"), 1e-9) << "Ctrl+0 forgets the host";
}

// The window part as the user meets it: Ctrl+F's bar counts while typing
// and closes on Esc, a site's question waits on its bar for the answer.
TEST(TabBars, FindBarCountsAndClosesAndThePermissionBarTakesTheAnswer) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    test::LocalServer srv;
    // Adds ask(), which requests notification permission and writes the answer into the title, so
    // allowing shows up as the title "granted".
    srv.server().Get("/", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(std::string(kText) + "<script>function ask() { Notification."
                                           "requestPermission().then(function (p) {"
                                           " document.title = p; }); }</script>",
                      "text/html; charset=utf-8");
    });
    srv.Start();
    auto engine = CreateWebKitEngine({home.file("cache"), "ru", ZRV_RUN_DIR});
    TZoomStore zoom("");
    TPermissionStore perms(home.file("permissions.jso"));
    test::RecordedPageFeatures features;
    TFrameBrowser frame(*engine, features, "vk.test", "m.vk.test", home.file("icons"));
    frame.ZoomStore = &zoom;
    frame.Permissions = &perms;
    std::string title;
    frame.onTitleChange = [&](TFrameBrowser*, const std::string& t) { title = t; };
    Gtk::Window win;
    win.set_default_size(900, 420);
    Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
    TNavbar bar;
    auto tabView = std::make_unique<TFrameBrowserView>(frame);
    // Zoom changes are forwarded to the navbar so it shows the level the frame reports.
    frame.onZoomChange = [&](TFrameBrowser*, double z) { bar.setZoom(z); };
    frame.Initialize();
    column.pack_start(bar, Gtk::PACK_SHRINK);
    column.pack_start(*tabView, Gtk::PACK_EXPAND_WIDGET);
    win.add(column);
    win.show_all();
    frame.GoToUrl(srv.url("/"));
    ASSERT_TRUE(test::PumpUntil([&] { return title == "Кошки"; }, 30s));
    bar.setUrl(frame.GetUrl());

    // Opening find must show the bar and focus its entry, as the next two checks require.
    frame.ShowFind();
    EXPECT_TRUE(tabView->FindOpen());
    EXPECT_TRUE(tabView->findEntry.has_focus());
    // Setting the entry's text is enough to search: the count label reaches four matches without a
    // button press.
    tabView->findEntry.set_text("кот");
    EXPECT_TRUE(test::PumpUntil([&] { return tabView->findCount.get_text() == "Совпадений: 4"; }));
    // Stepping forward and back moves through the matches but must leave the label at the same
    // total.
    tabView->findNext.clicked();
    tabView->findPrev.clicked();
    test::Settle();
    EXPECT_EQ("Совпадений: 4", tabView->findCount.get_text());
    // A string absent from the page switches the label to the not-found text.
    tabView->findEntry.set_text("кот-собака");
    EXPECT_TRUE(test::PumpUntil([&] { return tabView->findCount.get_text() == "Не найдено"; }));
    tabView->findEntry.set_text("кот");
    // Back to a matching text and two zoom steps in, so the shot shows the find bar over a zoomed
    // page.
    frame.Zoom(1);
    frame.Zoom(1);
    test::Shot(win, "tab_find_bar_zoomed");

    // Esc is built as a key press aimed at the entry's GdkWindow and delivered straight to the
    // entry widget, so the bar's own key handling closes it without a real keyboard.
    GdkEventKey esc{};
    esc.type = GDK_KEY_PRESS;
    esc.window = tabView->findEntry.get_window()->gobj();
    esc.keyval = GDK_KEY_Escape;
    esc.send_event = TRUE;
    gtk_widget_event(GTK_WIDGET(tabView->findEntry.gobj()), reinterpret_cast<GdkEvent*>(&esc));
    EXPECT_FALSE(tabView->FindOpen());

    // Runs the page's ask(); the request must bring up the permission bar, naming the page's host,
    // until it is answered.
    frame.view()->ExecuteJavaScript("ask()", "about:test.js", 0);
    ASSERT_TRUE(test::PumpUntil([&] { return tabView->Asking(); }, 10s));
    EXPECT_EQ("Разрешить уведомления от 127.0.0.1?", tabView->permText.get_text());
    test::Shot(win, "tab_permission_bar");
    // Allowing resolves the page's request with "granted", hides the bar and stores Allow for the
    // server's origin in perms.
    tabView->permAllow.clicked();
    EXPECT_TRUE(test::PumpUntil([&] { return title == "granted"; }, 10s));
    EXPECT_FALSE(tabView->Asking());
    EXPECT_EQ(TPermissionStore::TAnswer::Allow,
              perms.Get(OriginOfUrl(srv.url("/")), TPermissionKind::Notifications));
    tabView.reset();
}

} // namespace
} // namespace zrv
