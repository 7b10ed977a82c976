// A browser tab on the real engine: addresses typed without a scheme, links to files the engine
// cannot show, and a VK tab that follows a link which turns out to be a download.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

#include "browser/browser_popup.h"
#include "browser/fake_page_features.h"
#include "browser/frame_browser.h"
#include "browser/navbar.h"
#include "core/test_sites.h"
#include "platform/webkit/webkit_support.h"

namespace zrv {
namespace {

// The local "VK" of these tests is served over plain http, as the test switch
// allows; it is read once, before the first frame.
[[maybe_unused]] const bool kPlainHttpVK = setenv(kPlainHttpTestEnv, "1", 1) == 0;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* const kPayload = "ZRV-PAYLOAD-0123456789";

std::string Page(const std::string& title, const std::string& body = "") {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title +
           "</title></head><body>" + body + "</body></html>";
}

class Navigation : public ::testing::Test {
protected:
    test::TempHome home;
    test::LocalServer srv;
    std::unique_ptr<TEngine> engine;
    std::unique_ptr<test::OffscreenBox> box;
    test::RecordedPageFeatures features; // the program's downloads: "download:<url>"
    std::vector<std::string>& downloads = features.events;
    std::unique_ptr<TFrameBrowser> frame;
    std::string title;
    bool loading = false;
    std::mutex hitsLock;
    std::map<std::string, int> hits; // path -> requests the server answered

    void SetUp() override {
        if (!test::InitGtk()) GTEST_SKIP() << "no display";
        auto& s = srv.server();
        s.set_keep_alive_max_count(1);
        auto count = [this](const httplib::Request& q) {
            std::lock_guard<std::mutex> l(hitsLock);
            ++hits[q.path];
        };
        s.Get("/page", [=, this](const httplib::Request& q, httplib::Response& r) {
            count(q);
            r.set_content(Page("Страница"), "text/html; charset=utf-8");
        });
        s.Get("/yandsearch", [=, this](const httplib::Request& q, httplib::Response& r) {
            count(q);
            r.set_content(Page("Поиск: " + q.get_param_value("text")), "text/html; charset=utf-8");
        });
        s.Get("/links", [=, this](const httplib::Request& q, httplib::Response& r) {
            count(q);
            r.set_content(Page("Ссылки",
                               "<a id='att' href='/att'>a</a><a id='zip' href='/file.zip'>z</a>"
                               "<a id='bin' href='/file.bin'>b</a>"
                               "<a id='next' href='/next'>n</a>"),
                          "text/html; charset=utf-8");
        });
        s.Get("/next", [=, this](const httplib::Request& q, httplib::Response& r) {
            count(q);
            r.set_content(Page("Дальше", "<a id='away' href='/doc'>away</a>"),
                          "text/html; charset=utf-8");
        });
        // A document link of the site leads to the file on another host.
        s.Get("/doc", [=, this](const httplib::Request& q, httplib::Response& r) {
            count(q);
            r.set_redirect("http://localhost:" + std::to_string(srv.port()) + "/att");
        });
        s.Get("/att", [=, this](const httplib::Request& q, httplib::Response& r) {
            count(q);
            r.set_header("Content-Disposition", "attachment; filename=\"notes.txt\"");
            r.set_content(kPayload, "text/plain");
        });
        s.Get("/file.zip", [=, this](const httplib::Request& q, httplib::Response& r) {
            count(q);
            r.set_content(kPayload, "application/zip");
        });
        s.Get("/file.bin", [=, this](const httplib::Request& q, httplib::Response& r) {
            count(q);
            r.set_content(kPayload, "application/octet-stream");
        });
        srv.Start();
        engine = CreateWebKitEngine({home.file("cache"), "ru", ZRV_RUN_DIR});
        box = std::make_unique<test::OffscreenBox>();
        // The local server stands for the VK site in the test that needs one.
        MakeFrame("vk.test");
    }
    void TearDown() override {
        frame.reset();
        box.reset();
        engine.reset();
    }

    void MakeFrame(const std::string& vkHost) {
        frame.reset();
        frame = std::make_unique<TFrameBrowser>(*engine, features, vkHost, "m." + vkHost,
                                                home.file("icons"));
        GtkWidget* b = box->box;
        frame->onViewCreated = [b](TFrameBrowser*, TBrowserView* v) {
            gtk_box_pack_start(GTK_BOX(b), GTK_WIDGET(v->GetWidget()), TRUE, TRUE, 0);
            gtk_widget_show(GTK_WIDGET(v->GetWidget()));
        };
        frame->onTitleChange = [this](TFrameBrowser*, const std::string& t) { title = t; };
        frame->onNavStateChange = [this](TFrameBrowser*, bool l, bool, bool) { loading = l; };
        frame->Initialize();
    }
    int Hits(const std::string& path) {
        std::lock_guard<std::mutex> l(hitsLock);
        return hits[path];
    }
    std::string Site(const std::string& path) const { return srv.url(path); }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(srv.port()); }
    // Waits until the tab has finished loading with that title.
    bool Shows(const std::string& want, std::chrono::milliseconds limit = 30s) {
        return test::PumpUntil([&] { return !loading && title == want; }, limit);
    }
    // Files under HOME holding what the server sent for downloads (the
    // engine's HTTP cache aside).
    std::vector<std::string> PayloadFiles() {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(home.path(), ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const std::string p = it->path().string();
            if (p.find("WebKitCache") != std::string::npos || !it->is_regular_file(ec)) continue;
            if (test::ReadFile(p).find(kPayload) != std::string::npos) out.push_back(p);
        }
        return out;
    }
};

TEST_F(Navigation, TypedAddressesLoadWithTheSchemeTheyNeed) {
    const std::string closed = "127.0.0.1:" + std::to_string(test::ClosedPort());
    struct Case {
        std::string typed;
        std::string url;   // where the tab ends
        std::string title; // what it shows
    } cases[] = {
        // No scheme: https first; the plain-http server answers the second try.
        {HostPort() + "/page", "http://" + HostPort() + "/page", "Страница"},
        // Written out: as it is.
        {"http://" + HostPort() + "/page", "http://" + HostPort() + "/page", "Страница"},
        // An https address written out is not changed to http.
        {"https://" + HostPort() + "/page", "https://" + HostPort() + "/page", kLoadFailedTitle},
        // Nobody there at all: the error page, after one try each way.
        {closed + "/x", "http://" + closed + "/x", kLoadFailedTitle},
        // Not an address: the search.
        {"два слова", "", "Поиск: два слова"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed));
        title.clear();
        const TGoRequest go = ClassifyGo(c.typed);
        frame->GoToUrl(go.kind == TGoRequest::Search ? YandexSearchUrl(go.text, HostPort())
                                                     : go.text);
        ASSERT_TRUE(Shows(c.title)) << "shows \"" << title << "\" at " << frame->GetUrl();
        if (!c.url.empty()) {
            EXPECT_EQ(frame->GetUrl(), c.url);
        }
    }
    EXPECT_EQ(Hits("/page"), 2) << "one load each for the two addresses that reach the page";
    EXPECT_EQ(Hits("/yandsearch"), 1);
}

TEST_F(Navigation, FilesTheEngineCannotShowAreDownloadedOnceByTheProgram) {
    frame->GoToUrl(Site("/links"));
    ASSERT_TRUE(Shows("Ссылки"));
    for (const char* id : {"att", "zip", "bin"}) {
        SCOPED_TRACE(std::string(id));
        const size_t before = downloads.size();
        frame->view()->ExecuteJavaScript(
            std::string("document.getElementById('") + id + "').click()", "about:test.js", 0);
        ASSERT_TRUE(test::PumpUntil([&] { return downloads.size() > before; }, 10s));
        test::PumpFor(700ms);
        EXPECT_EQ(downloads.size(), before + 1);
    }
    EXPECT_EQ(downloads,
              (std::vector<std::string>{"download:" + Site("/att"), "download:" + Site("/file.zip"),
                                        "download:" + Site("/file.bin")}));
    // The page stays where it was, and only the program's download list writes files.
    EXPECT_EQ(frame->GetUrl(), Site("/links"));
    EXPECT_EQ(title, "Ссылки");
    EXPECT_EQ(PayloadFiles(), std::vector<std::string>{});
}

TEST_F(Navigation, LeavingVKThroughALinkThatIsADownloadKeepsTheVKView) {
    // The server is "VK" (over plain http, as the test switch allows);
    // localhost is another site.
    MakeFrame(HostPort());
    frame->GoToUrl(Site("/links"));
    ASSERT_TRUE(Shows("Ссылки"));
    ASSERT_TRUE(frame->VKOpened);
    // The tab becomes a VK view once the page is there and loads it again: a
    // click that lands in the view being replaced is lost, so it is repeated
    // until the link is followed.
    auto lastClick = std::chrono::steady_clock::now() - 1s;
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            if (!loading && title == "Дальше") return true;
            if (!loading && title == "Ссылки" &&
                std::chrono::steady_clock::now() - lastClick > 500ms) {
                lastClick = std::chrono::steady_clock::now();
                frame->view()->ExecuteJavaScript("document.getElementById('next').click()",
                                                 "about:test.js", 0);
            }
            return false;
        },
        30s));
    TBrowserView* vkView = frame->view();
    ASSERT_TRUE(vkView->CanGoBack());
    const int nextHits = Hits("/next");

    frame->view()->ExecuteJavaScript("document.getElementById('away').click()", "about:test.js", 0);
    ASSERT_TRUE(test::PumpUntil([&] { return !downloads.empty(); }, 10s));
    test::PumpFor(1s);
    EXPECT_EQ(downloads, std::vector<std::string>{
                             "download:http://localhost:" + std::to_string(srv.port()) + "/att"});
    EXPECT_EQ(frame->view(), vkView) << "the VK view was re-created";
    EXPECT_TRUE(frame->VKOpened);
    EXPECT_EQ(frame->GetUrl(), Site("/next"));
    EXPECT_TRUE(frame->view()->CanGoBack());
    EXPECT_EQ(Hits("/next"), nextHits) << "the page was not loaded again";

    // The history it kept works, and the tab learns the address it went back to.
    std::string reported;
    frame->onUrlChange = [&](TFrameBrowser*, const std::string& u) { reported = u; };
    frame->Navigate(TNavButtons::nbBack);
    EXPECT_TRUE(test::PumpUntil([&] { return reported == Site("/links") && !loading; }, 10s))
        << "reported " << reported;
    EXPECT_EQ(frame->view(), vkView);
}

} // namespace
} // namespace zrv
