// Site permissions on the real engine: a page asks for notifications, the user's answer is kept
// across a restart, and only an allowed page's notification comes through; other requests are
// denied unasked.
#include <gtest/gtest.h>

#include "browser/fake_page_features.h"
#include "browser/frame_browser.h"
#include "browser/permission_store.h"
#include "platform/webkit/webkit_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// Asks when it must, then shows a notification if it may; the title tells the outcome.
const char* const kPage = R"(<!DOCTYPE html><html><head><meta charset='utf-8'><title>-</title>
<script>
function show() { new Notification('Новое сообщение', {body: 'Привет!'}); }
function go() {
  if (Notification.permission === 'granted') { show(); document.title = 'granted at once'; return; }
  Notification.requestPermission().then(function (p) {
    if (p === 'granted') show();
    document.title = p;
  });
}
</script></head><body>Сообщения</body></html>)";

struct Tab {
    std::unique_ptr<TEngine> engine;
    TPermissionStore store;
    std::unique_ptr<test::OffscreenBox> box = std::make_unique<test::OffscreenBox>();
    test::RecordedPageFeatures features;
    std::unique_ptr<TFrameBrowser> frame;
    std::string title;
    std::vector<std::string> questions;
    std::vector<TWebNotification> notes;
    bool answer = false;

    Tab(const test::TempHome& home)
        : engine(CreateWebKitEngine({home.file("cache"), "ru", ZRV_RUN_DIR})),
          store(home.file("permissions.jso")) {
        // As the tab manager does at its start.
        engine->SetNotificationPermissions(store.NotificationOrigins(true),
                                           store.NotificationOrigins(false));
        frame = std::make_unique<TFrameBrowser>(*engine, features, "vk.test", "m.vk.test",
                                                home.file("i"));
        frame->Permissions = &store;
        GtkWidget* b = box->box;
        frame->onViewCreated = [b](TFrameBrowser*, TBrowserView* v) {
            gtk_box_pack_start(GTK_BOX(b), GTK_WIDGET(v->GetWidget()), TRUE, TRUE, 0);
            gtk_widget_show(GTK_WIDGET(v->GetWidget()));
        };
        frame->onTitleChange = [this](TFrameBrowser*, const std::string& t) { title = t; };
        frame->onPermissionAsk = [this](TFrameBrowser*, const std::string& q, TPermissionAnswer a) {
            questions.push_back(q);
            a(answer);
        };
        frame->onNotification = [this](TFrameBrowser*, const TWebNotification& n) {
            notes.push_back(n);
        };
        frame->Initialize();
    }
    ~Tab() {
        frame.reset();
        box.reset();
        engine.reset();
    }
    bool Titled(const std::string& want) {
        return test::PumpUntil([&] { return title == want; }, 30s);
    }
    // Opens the page and has it ask as a click of the user would (the
    // engine lets pages ask only then).
    bool Open(const std::string& url) {
        title.clear();
        frame->GoToUrl(url);
        if (!Titled("-")) return false;
        frame->view()->ExecuteJavaScript("go()", "about:test.js", 0);
        return true;
    }
};

TEST(SitePermissions, NotificationsAskOnceAndComeOnlyWhenAllowed) {
    if (!test::InitGtk()) GTEST_SKIP() << "no display";
    test::TempHome home;
    test::LocalServer srv;
    srv.server().Get("/", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(kPage, "text/html; charset=utf-8");
    });
    srv.server().Get("/where", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<title>-</title><script>navigator.geolocation.getCurrentPosition("
                      "function () { document.title = 'located'; },"
                      "function (e) { document.title = 'refused ' + e.code; });</script>",
                      "text/html; charset=utf-8");
    });
    srv.Start();
    const std::string site = "http://127.0.0.1:" + std::to_string(srv.port());
    const std::string other = "http://localhost:" + std::to_string(srv.port());
    {
        Tab tab(home);
        tab.answer = false;
        ASSERT_TRUE(tab.Open(site + "/"));
        ASSERT_TRUE(tab.Titled("denied"));
        EXPECT_EQ(std::vector<std::string>{"Разрешить уведомления от 127.0.0.1?"}, tab.questions);
        test::PumpFor(300ms);
        EXPECT_TRUE(tab.notes.empty());

        tab.answer = true;
        ASSERT_TRUE(tab.Open(other + "/"));
        ASSERT_TRUE(tab.Titled("granted"));
        ASSERT_TRUE(test::PumpUntil([&] { return !tab.notes.empty(); }, 10s));
        EXPECT_EQ("Новое сообщение", tab.notes[0].title);
        EXPECT_EQ("Привет!", tab.notes[0].body);

        // Location is not asked for by a page the user did not allow.
        tab.answer = true;
        tab.store.Set(site, TPermissionKind::Geolocation, false);
        tab.frame->GoToUrl(site + "/where");
        ASSERT_TRUE(tab.Titled("refused 1"));
        EXPECT_EQ(2u, tab.questions.size()) << "a kept answer asks nothing";
    }
    // After a restart both answers hold without a question.
    Tab tab(home);
    ASSERT_TRUE(tab.Open(other + "/"));
    ASSERT_TRUE(tab.Titled("granted at once"));
    ASSERT_TRUE(test::PumpUntil([&] { return !tab.notes.empty(); }, 10s));
    ASSERT_TRUE(tab.Open(site + "/"));
    ASSERT_TRUE(tab.Titled("denied"));
    EXPECT_TRUE(tab.questions.empty());
    EXPECT_EQ(1u, tab.notes.size());
}

} // namespace
} // namespace zrv
