// A browser tab's behaviour on its engine view: VK styling and re-creation,
// scripts, headers, page messages.
#include "browser/frame_browser.h"

#include <glib.h>
#include <gtest/gtest.h>

#include "bridge/file_cipher.h"
#include "bridge/message_names.h"
#include "bridge/script_loader.h"
#include "bridge/vk_style.h"
#include "browser/fake_page_features.h"
#include "browser/fake_view.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

namespace {

// Gives each test a frame over FakeEngine with two enciphered page scripts and a style template,
// routes the frame's callbacks into one event list, and calls Initialize last so the first view
// exists when SetUp ends.
struct FrameFixture : ::testing::Test {
    test::TempHome home;
    test::FakeEngine engine;
    std::unique_ptr<TScriptLoader> scripts;
    std::unique_ptr<TZrvStyleSheet> style;
    // What the page asked of the program, and the frame's own events, in order.
    test::RecordedPageFeatures features;
    // An alias, so page requests recorded by features and the frame callbacks below land in one
    // list in the order they happened.
    std::vector<std::string>& events = features.events;
    std::unique_ptr<TFrameBrowser> frame;

    void SetUp() override {
        // Two page scripts and a style template in a data folder of our own.
        std::string data = home.file("data");
        // The files are numbered 1 and 3, yet the load-end test expects them reported as
        // about:JSCode0.js and about:JSCode1.js, so scripts are named by their position in the
        // list, not by file number.
        for (auto [n, text] : {std::pair{1, "one()"}, std::pair{3, "three()"}}) {
            std::string bytes = text;
            // The bytes are enciphered in place before writing; the script test's plain "one()"
            // shows that the loader turns them back into text.
            CipherBytes(bytes, kCipherPassword);
            test::WriteFile(data + "/scripts/JSCode" + std::to_string(n) + ".js", bytes);
        }
        std::string css = "body{background:[background]}";
        CipherBytes(css, kCipherPassword);
        test::WriteFile(data + "/vkstyle.css", css);
        scripts = std::make_unique<TScriptLoader>(data);
        scripts->LoadScripts();
        style = std::make_unique<TZrvStyleSheet>(data);
        frame = std::make_unique<TFrameBrowser>(engine, features, "vk.com", "m.vk.com",
                                                home.file("favicons"));
        // frame is declared after scripts and style, so it is destroyed before them and these raw
        // pointers never outlive what they point to.
        frame->ScriptLoader = scripts.get();
        frame->VKStyle = style.get();
        frame->onVKBackgroundChange = [this](TFrameBrowser*, const std::string& u) {
            events.push_back("bg:" + u);
        };
        frame->onFaviconUrl = [this](TFrameBrowser*, const std::string& page,
                                     const std::string& icon) {
            events.push_back("icon:" + page + "|" + icon);
        };
        frame->onPopup = [this](TFrameBrowser*, const std::string& u) {
            events.push_back("popup:" + u);
        };
        frame->Initialize();
    }
    // engine.current follows each re-creation, so after a pump this names the newest view rather
    // than one a test touched earlier.
    test::FakeView& view() { return *engine.current; }
    // The page last given to the view as text (the fake shows it under a
    // data: address); empty when the last load was an address.
    std::string ShownHtml() {
        const std::string& last = view().loads.back();
        const std::string prefix = "data:text/html;charset=utf-8;base64,";
        if (last.rfind(prefix, 0) != 0) return std::string();
        gsize n = 0;
        guchar* bytes = g_base64_decode(last.c_str() + prefix.size(), &n);
        std::string html(reinterpret_cast<char*>(bytes), n);
        g_free(bytes);
        return html;
    }
};

} // namespace

// Only https with the host exactly vk.com counts, with an optional :443 and a query directly after
// the host; an upper-case scheme, the mobile host, subdomains and longer hosts ending in
// vk.com.evil.org are all rejected.
TEST(FrameBrowserVKUrl, HttpsVKOnly) {
    test::FakeEngine engine;
    test::RecordedPageFeatures features;
    TFrameBrowser f(engine, features, "vk.com", "m.vk.com", "/tmp");
    struct {
        const char* url;
        bool vk;
    } cases[] = {
        {"http://vk.com", false},       {"https://vk.com/feed", true},
        {"https://vk.com:443/x", true}, {"https://vk.com?x=1", true},
        {"http://m.vk.com/", false},    {"http://vk.com.evil.org/", false},
        {"HTTP://vk.com/", false},      {"ftp://vk.com/", false},
        {"https://new.vk.com/", false}, {"about:blank", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(f.IsVKUrl(c.url), c.vk) << c.url;
}

// Crossing into or out of VK replaces the view exactly once, and the replacement happens on a
// later main-loop turn: created is still 1 right after Navigated and becomes 2 only after the
// pump. The new view loads the address it replaced and gets the VK style as a data: CSS address;
// moving within VK keeps the view, and leaving VK gives a view with no style sheet.
TEST_F(FrameFixture, EnteringAndLeavingVKRecreatesTheViewOnceEach) {
    frame->GoToUrl("http://example.org/");
    view().Navigated("http://example.org/");
    test::PumpFor(20ms);
    EXPECT_EQ(engine.created, 1);
    EXPECT_FALSE(frame->VKOpened);

    view().Navigated("https://vk.com/feed");
    EXPECT_TRUE(frame->VKOpened);
    EXPECT_EQ(engine.created, 1); // not inside the engine's callback
    test::PumpFor(20ms);
    ASSERT_EQ(engine.created, 2);
    EXPECT_EQ(view().loads, std::vector<std::string>{"https://vk.com/feed"});
    EXPECT_EQ(view().styleSheet, style->getStyle());
    EXPECT_EQ(view().styleSheet.rfind("data:text/css;charset=utf-8;base64,", 0), 0u);

    view().Navigated("https://vk.com/audio");
    test::PumpFor(20ms);
    EXPECT_EQ(engine.created, 2);

    view().Navigated("http://example.org/again");
    test::PumpFor(20ms);
    ASSERT_EQ(engine.created, 3);
    EXPECT_EQ(view().styleSheet, "");
    EXPECT_EQ(view().loads, std::vector<std::string>{"http://example.org/again"});
}

// In both modes and for both schemes, the mobile host is sent to the full site's profile page;
// VKOpened stays false because that redirect is only a load, and the fake raises no address change
// for loads.
TEST_F(FrameFixture, MobileHostGoesToTheFullSiteProfile) {
    for (bool mobile : {false, true}) {
        frame->setMobileMode(mobile);
        for (const char* url : {"http://m.vk.com/id1", "https://m.vk.com/id1"}) {
            view().loads.clear();
            view().Navigated(url);
            ASSERT_FALSE(view().loads.empty());
            EXPECT_EQ(view().loads.back(), "https://vk.com/?_fm=profile");
            EXPECT_FALSE(frame->VKOpened);
        }
    }
}

TEST_F(FrameFixture, ScriptsRunAfterEveryOkLoadOnVKInListOrder) {
    view().Navigated("https://vk.com/");
    test::PumpFor(20ms);
    view().onLoadEnd(&view(), 404);
    EXPECT_TRUE(view().scripts.empty());
    EXPECT_TRUE(view().sent.empty());

    view().onLoadEnd(&view(), 200);
    ASSERT_EQ(view().sent.size(), 1u);
    EXPECT_EQ(view().sent[0].GetName(), msg::kLoadEnd);
    EXPECT_EQ(view().sent[0].GetInt(0), view().GetIdentifier());
    ASSERT_EQ(view().scripts.size(), 2u);
    EXPECT_EQ(view().scripts[0].code, "one()");
    EXPECT_EQ(view().scripts[0].url, "about:JSCode0.js");
    EXPECT_EQ(view().scripts[1].code, "three()");
    EXPECT_EQ(view().scripts[1].url, "about:JSCode1.js");
    EXPECT_EQ(view().scripts[1].line, 0);

    view().onLoadEnd(&view(), 200); // again after the next navigation
    EXPECT_EQ(view().scripts.size(), 4u);

    view().Navigated("http://example.org/");
    test::PumpFor(20ms);
    view().onLoadEnd(&view(), 200);
    EXPECT_TRUE(view().scripts.empty()); // the LoadEnd message still goes out
    EXPECT_EQ(view().sent.size(), 1u);
}

TEST_F(FrameFixture, HeaderPolicyFollowsMobileMode) {
    // The policy is read back from the view, so each check also proves that the frame handed a
    // policy to whichever view is current.
    auto headersFor = [&](const std::string& url) { return ApplyHeaderPolicy(view().policy, url); };
    using H = std::vector<std::pair<std::string, std::string>>;
    H lang = {{"Accept-Language", kAcceptLanguage}};
    EXPECT_EQ(headersFor("https://vk.com/"), lang);
    // Switching mode reloads the page, so it is fetched again with the new headers.
    frame->setMobileMode(true);
    EXPECT_EQ(view().calls.back(), "reload");
    // In mobile mode the mobile User-Agent is added only for VK hosts, including m.vk.com over
    // plain http; other sites get just Accept-Language.
    H phone = lang;
    phone.emplace_back("User-Agent", kMobileUserAgent);
    EXPECT_EQ(headersFor("https://vk.com/feed"), phone);
    EXPECT_EQ(headersFor("http://m.vk.com/"), phone);
    EXPECT_EQ(headersFor("http://example.org/"), lang);
    // A re-created view keeps the policy.
    view().Navigated("https://vk.com/");
    test::PumpFor(20ms);
    EXPECT_EQ(headersFor("https://vk.com/"), phone);
}

TEST_F(FrameFixture, PageMessagesBecomeEventsOnlyFromVKAndWithTheRightArguments) {
    auto send = [&](std::vector<TMsgValue> args, const char* name, const std::string& origin) {
        TProcessMessage m(name);
        for (size_t i = 0; i < args.size(); ++i)
            m.SetValue(i, args[i]);
        return view().PageSends(m, origin);
    };
    const std::string vk = "https://vk.com";
    // A web process that claims VK while its view shows another site.
    view().Navigated("https://evil.example/");
    send({std::string("Artist"), std::string("Now")}, msg::kPcNewTrack, vk);
    EXPECT_TRUE(events.empty());
    view().Navigated("https://vk.com/audio");
    // Navigating to VK replaced the view, so view() and PageSends now use the new one; its address
    // comes from the load, because commitOnLoad is true.
    test::PumpFor(20ms); // the view made for VK
    ASSERT_EQ(view().GetURL(), "https://vk.com/audio");
    // A message that is acted on makes the handler return true.
    EXPECT_TRUE(send({std::string("http://cs1/a.mp3"), std::string("Artist"), std::string("Song")},
                     msg::kPcDownloadTrack, vk));
    send({std::string("http://u"), std::string("A")}, msg::kPcDownloadTrack,
         vk); // two arguments: nothing
    send({std::string("gopher://127.0.0.1:25/"), std::string("A"), std::string("T")},
         msg::kPcDownloadTrack, vk); // not the web: nothing
    send({std::string("http://u"), std::string("A"), std::string("T")}, msg::kPcAddToPlayer, vk);
    send({std::string("u"), std::string("A"), std::string("T")}, msg::kPcDownloadTrack,
         "http://evil.example");
    send({std::string("u"), std::string("A"), std::string("T")}, msg::kPcDownloadTrack,
         "https://vk.com.evil.org");
    send({std::string("Artist"), std::string("Now")}, msg::kPcNewTrack, vk);
    send({std::string("http://v/1.mp4"), std::string("Clip")}, msg::kPcDownloadVideo, vk);
    send({std::string("http://img/bg.jpg")}, msg::kSlSetVKBackground, vk);
    send({std::string("http://img/bg.jpg")}, msg::kSlSetVKBackground, "http://evil.example");
    EXPECT_EQ(events, (std::vector<std::string>{
                          "dl:http://cs1/a.mp3|Artist|Song", "add:http://u|A|T", "now:Artist|Now",
                          "video:http://v/1.mp4|Clip", "bg:http://img/bg.jpg"}));
}

TEST_F(FrameFixture, FaviconMessagesGiveAbsoluteIconAddressesForThePageShownOnly) {
    view().Navigated("https://example.org/page");
    TProcessMessage none(msg::kFavicon);
    none.SetString(0, "https");
    none.SetString(1, "example.org");
    none.SetNull(2);
    view().PageSends(none, "https://example.org");
    TProcessMessage rel = none;
    rel.SetString(2, "img/icon.png");
    view().PageSends(rel, "https://example.org");
    // Another scheme or host than the view's: a host on the user's network
    // or a file would be fetched on a page's word.
    for (auto [scheme, host] : {std::pair{"http", "example.org"}, std::pair{"https", "127.0.0.1"},
                                std::pair{"file", "example.org"}}) {
        TProcessMessage other = rel;
        other.SetString(0, scheme);
        other.SetString(1, host);
        view().PageSends(other, "https://example.org");
    }
    EXPECT_EQ(events, (std::vector<std::string>{
                          "icon:https://example.org/page|https://example.org/favicon.ico",
                          "icon:https://example.org/page|https://example.org/img/icon.png"}));
}

// Popups and downloads reach the frame's callback and the page features rather than being left to
// the engine.
TEST_F(FrameFixture, PopupsAndDownloadsStayInsideTheProgram) {
    view().onBeforePopup(&view(), "http://example.org/win");
    view().onDownload(&view(), "http://example.org/file.zip");
    EXPECT_EQ(events, (std::vector<std::string>{"popup:http://example.org/win",
                                                "download:http://example.org/file.zip"}));
}

// New tabs for web addresses only, and a few per second per tab.
TEST_F(FrameFixture, PopupsAreWebOnlyAndAFewPerSecond) {
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x",
                            "about:blank", "gopher://127.0.0.1/"})
        view().onBeforePopup(&view(), url);
    EXPECT_TRUE(events.empty());
    for (int i = 0; i < 20; ++i)
        view().onBeforePopup(&view(), "https://example.org/" + std::to_string(i));
    EXPECT_EQ(events, (std::vector<std::string>{"popup:https://example.org/0",
                                                "popup:https://example.org/1",
                                                "popup:https://example.org/2"}));
    test::PumpFor(1100ms);
    view().onBeforePopup(&view(), "https://example.org/later");
    EXPECT_EQ(events.back(), "popup:https://example.org/later");
}

// The first crash adds one load, a data: page built by CrashPageHtml, after the GoToUrl load; its
// link escapes & as &amp;. A second crash right away loads nothing, so a crash page whose process
// dies cannot start a loop, while a crash 2.1 seconds later is shown again.
TEST_F(FrameFixture, ADeadWebProcessShowsTheCrashPageButNeverInALoop) {
    const std::string url = "http://example.org/a?x=1&y=2";
    frame->GoToUrl(url);
    view().Navigated(url);
    ASSERT_TRUE(view().onWebProcessTerminated);
    view().onWebProcessTerminated(&view());
    ASSERT_EQ(view().loads.size(), 2u);
    EXPECT_EQ(ShownHtml(), TFrameBrowser::CrashPageHtml(url));
    EXPECT_NE(ShownHtml().find("href=\"http://example.org/a?x=1&amp;y=2\""), std::string::npos);
    // The process showing the crash page dies at once too: nothing more is loaded.
    view().onWebProcessTerminated(&view());
    EXPECT_EQ(view().loads.size(), 2u);
    // A crash a while later is shown again.
    test::PumpFor(2100ms);
    view().onWebProcessTerminated(&view());
    EXPECT_EQ(view().loads.size(), 3u);
}

// A process that dies before the view has an address offers the page asked for.
TEST_F(FrameFixture, ACrashPageOffersThePageAskedForBeforeItsFirstAddress) {
    view().commitOnLoad = false;
    frame->GoToUrl("example.org/a");
    view().onWebProcessTerminated(&view());
    EXPECT_EQ(ShownHtml(), TFrameBrowser::CrashPageHtml("https://example.org/a"));
}

TEST(FrameBrowserAddress, SchemeIsAddedOnlyWhereNoneIsWritten) {
    struct {
        const char* typed;
        const char* load;
    } cases[] = {
        {"vk.com", "https://vk.com"},
        {"127.0.0.1:8765/page", "https://127.0.0.1:8765/page"},
        {"localhost:8080", "https://localhost:8080"},
        {"localhost:8080/a?b", "https://localhost:8080/a?b"},
        {"vk.com/audio?q=a:b", "https://vk.com/audio?q=a:b"},
        {"http://vk.com/", "http://vk.com/"},
        {"HTTPS://vk.com/", "HTTPS://vk.com/"},
        {"about:blank", "about:blank"},
        {"file:///tmp/a.html", "file:///tmp/a.html"},
        {"data:text/plain,x", "data:text/plain,x"},
        {"mailto:a@b.ru", "mailto:a@b.ru"},
        {"", ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(TFrameBrowser::AddressToLoad(c.typed), c.load) << c.typed;
}

// Only a schemeless address that fails as unreachable over https is retried once over http, and
// onLoadFailed returns true in that case. A failure not marked unreachable, a scheme the user
// wrote, or a failure after the https page has arrived all go straight to the error page.
TEST_F(FrameFixture, ASchemelessAddressFallsBackToHttpOnceAndOnlyWhenUnreachable) {
    auto fail = [&](const std::string& url, bool unreachable) {
        return view().onLoadFailed(&view(), url, "no", unreachable);
    };
    // Error pages are loaded as data: HTML, so a load starting with that prefix means the error
    // page is showing.
    auto errorPageShown = [&] { return view().loads.back().rfind("data:text/html", 0) == 0; };

    frame->GoToUrl("example.org/a");
    EXPECT_EQ(view().loads.back(), "https://example.org/a");
    EXPECT_TRUE(fail("https://example.org/a", true));
    EXPECT_EQ(view().loads.back(), "http://example.org/a");
    // The http try fails too: the error page, no third try.
    EXPECT_TRUE(fail("http://example.org/a", true));
    EXPECT_TRUE(errorPageShown());

    // An answer the engine would not show is no reason to change scheme.
    frame->GoToUrl("example.org/b");
    fail("https://example.org/b", false);
    EXPECT_TRUE(errorPageShown());

    // A scheme the user wrote is kept.
    frame->GoToUrl("https://example.org/c");
    fail("https://example.org/c", true);
    EXPECT_TRUE(errorPageShown());

    // Once the https page has come, a later failure (a link) stays a failure.
    frame->GoToUrl("example.org/d");
    view().Navigated("https://example.org/d");
    fail("https://example.org/e", true);
    EXPECT_TRUE(errorPageShown());
}

TEST_F(FrameFixture, APageWithoutATitleIsNamedByItsAddress) {
    std::vector<std::string> titles;
    frame->onTitleChange = [&](TFrameBrowser*, const std::string& t) { titles.push_back(t); };
    // Navigated itself reports the address as the title, which is the first entry; the empty title
    // then reports the address again, and a real title replaces it.
    view().Navigated("http://example.org/picture.png");
    view().onTitleChange(&view(), "");
    view().onTitleChange(&view(), "Заголовок");
    EXPECT_EQ(titles, (std::vector<std::string>{"http://example.org/picture.png",
                                                "http://example.org/picture.png", "Заголовок"}));
}
