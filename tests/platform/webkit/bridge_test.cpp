// The page bridge with the real engine: WebKit's web processes load our
// extension, pages served from 127.0.0.1 call the page functions, and the
// browser side answers.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <mutex>

#include "bridge/cookie_adapter.h"
#include "bridge/message_names.h"
#include "bridge/page_messages.h"
#include "bridge/web_mp3_info_bp.h"
#include "platform/webkit/webkit_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;
using test::WebKitHarness;

// Reports() keeps only messages with this name whose first string is the wanted tag and collects
// their second strings, so each page script reports by calling zrvpc_NewTrack(tag, value).
const char* const kReport = "zrvpc_NewTrack"; // the pages report through it: (tag, value)

// Sets probe() to one letter per page function: F when the frame has it.
const char* const kProbe =
    "<script>function probe() { return ['zrvpc_NewTrack', 'zrvpc_DownloadTrack',"
    " 'zrvsl_setVKBackground', 'ZRV_WebMp3Info', 'zrvbm_add', 'zrvbm_showAll']"
    ".map(function (n) { return typeof window[n] === 'function' ? 'F' : '-'; }).join(''); }"
    "</script>";

// ViewEvents compares the source WebKit hands back with Page("", "blank"), so a page served
// through this wrapper must come back exactly as built here.
std::string Page(const std::string& head, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'>" + head + "</head><body>" + body +
           "</body></html>";
}

// Builds an ID3v2 header: "ID3", the version byte, two zero bytes, then `size` as four 7-bit bytes
// from the high end, padded with 'x' to `total` bytes; `total` must be at least 10, the header's
// length. For size 4086, the bytes are 0, 0, 31 and 118 (31 * 128 + 118 = 4086), and the expected
// answer for a version 3 file is the tag size plus the 10-byte header, 4096.
std::string Id3File(int version, uint32_t size, size_t total) {
    std::string h = "ID3";
    h += char(version);
    h += std::string(2, '\0');
    for (int shift : {21, 14, 7, 0})
        h += char((size >> shift) & 0x7F);
    return h + std::string(total - 10, 'x');
}

class Bridge : public ::testing::Test {
protected:
    test::TempHome home;
    test::LocalServer srv;
    std::unique_ptr<WebKitHarness> wk;
    std::string vk, foreign; // the same server as the VK site and as another site
    std::string fastDial;    // the fast-dial page's address (a file under home)
    // Guards `agents`, which the /hdr handler appends to on the server's thread while the test
    // reads it on the main thread.
    std::mutex mu;
    std::vector<std::string> agents;

    // The reports of the page so far under one tag.
    std::vector<std::string> Reports(const std::string& tag) {
        std::vector<std::string> out;
        // Order follows arrival, so Reports("mp3")[0] is the answer to the page's first request.
        for (const auto& m : wk->received)
            if (m.GetName() == kReport && m.GetString(0) == tag) out.push_back(m.GetString(1));
        return out;
    }
    // The "Favicon" reports, "null" for none.
    std::vector<std::string> Icons() {
        std::vector<std::string> out;
        for (const auto& m : wk->received) {
            if (m.GetName() != msg::kFavicon) continue;
            // Every favicon report must carry the page's scheme and host as two separate strings,
            // and both must name the VK site.
            EXPECT_EQ(m.GetString(0) + "://" + m.GetString(1), "http://127.0.0.1");
            // A third element of Null type means the page currently has no icon link.
            out.push_back(m.GetType(2) == TMsgType::Null ? "null" : m.GetString(2));
        }
        return out;
    }

    void SetUp() override {
        // The web views need GTK, so without a display the test is skipped rather than failed.
        if (!test::InitGtk()) GTEST_SKIP() << "no display";
        auto& s = srv.server();
        // WebKit keeps connections open; the server would wait them out when it stops.
        s.set_keep_alive_max_count(1);
        // DownloadTrack gets seven kinds of JavaScript value; DownloadVideo is called once with 17
        // arguments and once with a 65537-character string; ZRV_WebMp3Info is called with no
        // callback. All four results are joined into one 'returns' report.
        s.Get("/args", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(
                Page("", "<script>"
                         "var r = zrvpc_DownloadTrack('a string', 5, 5.5, true, null, undefined, "
                         "{a: 1});"
                         "var big = []; for (var i = 0; i < 17; i++) big.push(i);"
                         "var capped = zrvpc_DownloadVideo.apply(null, big);"
                         "var long = zrvpc_DownloadVideo('x'.repeat(65537));"
                         "zrvpc_NewTrack('returns', [r, capped, long, ZRV_WebMp3Info('u')].join());"
                         "</script>"),
                "text/html");
        });
        // The main frame and the first sub-frame each ask for MP3 information.
        s.Get("/frames", [](const httplib::Request& q, httplib::Response& r) {
            // Both iframes load the same page, one with ?a and one with ?b, so only the first
            // sub-frame asks for MP3 information.
            std::string sub = q.has_param("sub") ? q.get_param_value("sub") : "/frame";
            r.set_content(
                Page("<script>ZRV_WebMp3Info('/main.mp3', function () {"
                     "  zrvpc_NewTrack('main', Array.prototype.join.call(arguments)); });</script>",
                     "<iframe src='" + sub + "?a'></iframe><iframe src='" + sub + "?b'></iframe>"),
                "text/html");
        });
        // Every instance reports 'modules' as its query string followed by the typeof of three
        // page functions; the test drops the two-character query prefix before comparing.
        s.Get("/frame", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Page("<script>"
                               "if (location.search === '?a') ZRV_WebMp3Info('/sub.mp3', "
                               "  function () { zrvpc_NewTrack('sub', 'called'); });"
                               "zrvpc_NewTrack('modules', location.search + typeof ZRV_WebMp3Info "
                               "+ typeof zrvbm_add +"
                               " typeof zrvsl_setVKBackground);"
                               "</script>",
                               ""),
                          "text/html");
        });
        // Which page functions a frame has, as one letter each (F: a function):
        // the page's and its one sub-frame's (`frame`) go into the title,
        // "<n>:<page>|<sub-frame>", where the test reads them whatever the site.
        s.Get("/probe", [](const httplib::Request& q, httplib::Response& r) {
            // Without `frame` the page writes its title at once; with one, it waits for the
            // sub-frame's postMessage and writes both results.
            std::string frame = q.has_param("frame") ? q.get_param_value("frame") : "";
            std::string n = q.get_param_value("n");
            r.set_content(
                Page(kProbe, "<script>if (parent !== window) parent.postMessage(probe(), '*');" +
                                 (frame.empty() ? "else document.title = '" + n + ":' + probe();"
                                                : "else addEventListener('message', function (e) {"
                                                  "  document.title = '" +
                                                      n + ":' + probe() + '|' + e.data; });") +
                                 "</script>" +
                                 (frame.empty() ? "" : "<iframe src='" + frame + "'></iframe>")),
                "text/html");
        });
        // Adds iframes one after another, removing each once it loads, and reports 'churned' after
        // the tenth, so only the main frame is left at the end.
        s.Get("/churn", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Page("", "<script>var n = 0; function step() {"
                                   "  var f = document.createElement('iframe'); f.src = '/blank';"
                                   "  f.onload = function () { f.remove(); if (++n < 10) step();"
                                   "    else zrvpc_NewTrack('churned', String(n)); };"
                                   "  document.body.appendChild(f); } step();</script>"),
                          "text/html");
        });
        // Twenty window.open calls and a scripted click on a target=_blank link, all during load
        // with no user gesture.
        s.Get("/opener", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Page("", "<script>for (var i = 0; i < 20; i++) window.open('/w' + i);"
                                   "zrvpc_NewTrack('opened', '20');</script>"
                                   "<a id='l' target='_blank' href='/w'>x</a>"
                                   "<script>document.getElementById('l').click();</script>"),
                          "text/html");
        });
        s.Get("/blank", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Page("", "blank"), "text/html");
        });
        // The callback of the first request starts the second, so each load gives two 'mp3'
        // reports; `f` is the file's path, joined to the page's own origin.
        s.Get("/mp3", [](const httplib::Request& q, httplib::Response& r) {
            r.set_content(
                Page("", "<script>var asked = 0; function ask() { asked++;"
                         "  ZRV_WebMp3Info(location.origin + '" +
                             q.get_param_value("f") +
                             "', function () {"
                             "    zrvpc_NewTrack('mp3', Array.prototype.join.call(arguments));"
                             "    if (asked < 2) ask(); }); }"
                             "ask();</script>"),
                "text/html");
        });
        // A version 3 tag of size 4086 inside a 100000-byte file; the expected answer is
        // "100000,4096".
        s.Get("/tag.mp3", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Id3File(3, 4086, 100000), "audio/mpeg");
        });
        // The same tag as version 2; Mp3InformationEndToEnd expects "1000,0", the length but a
        // zero tag size.
        s.Get("/v2.mp3", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Id3File(2, 4086, 1000), "audio/mpeg");
        });
        // Mp3InformationEndToEnd expects "0" for this address, not the answer for the file it
        // redirects to.
        s.Get("/moved.mp3", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("/tag.mp3", 302);
        });
        // A stylesheet link comes first and a second icon link comes last; the test expects
        // /FAV.ICO, the first icon link, even though its rel is in capitals.
        s.Get("/icon", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Page("<link rel='stylesheet' href='/s.css'><link id='i' rel='SHORTCUT "
                               "ICON' href='/FAV.ICO'>"
                               "<link rel='icon' href='/second.png'>",
                               ""),
                          "text/html");
        });
        // One cookie comes from the response header and one from script, so
        // CookieAdapterReadsWhatPagesSet expects two.
        s.Get("/cookie", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Set-Cookie", "a=1; Path=/");
            r.set_content(Page("<script>document.cookie = 'b=2; path=/';</script>", ""),
                          "text/html");
        });
        // Records the User-Agent and Accept-Language of each request as "agent|language"; no other
        // route records anything, so the count equals the number of /hdr loads.
        s.Get("/hdr", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard<std::mutex> lock(mu);
            agents.push_back(q.get_header_value("User-Agent") + "|" +
                             q.get_header_value("Accept-Language"));
            r.set_content(Page("", "h"), "text/html");
        });
        // Reports the body's computed color, which shows whether the user style sheet is applied.
        s.Get("/style", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Page("", "<script>zrvpc_NewTrack('color', "
                                   "getComputedStyle(document.body).color);</script>"),
                          "text/html");
        });
        // The attachment header makes the browser treat the response as a download; ViewEvents
        // checks that it is announced and that no file gets written.
        s.Get("/file.bin", [](const httplib::Request&, httplib::Response& r) {
            r.set_header("Content-Disposition", "attachment; filename=file.bin");
            r.set_content(std::string(100, 'b'), "application/octet-stream");
        });
        srv.Start();
        // Both names use the server's port, so they are available only after Start().
        vk = "http://127.0.0.1:" + std::to_string(srv.port());
        foreign = "http://localhost:" + std::to_string(srv.port());
        // Must be set before the next line, because Sites() reads `fastDial` when it builds the
        // harness's page sites.
        fastDial = "file://" + home.file("data/fastdial/fastdial.html");
        wk = std::make_unique<WebKitHarness>(home.file("cache"), Sites(vk));
    }

    // The web processes take `site` (the server under one of its names) for
    // VK, on plain http.
    TPageSites Sites(const std::string& site) const {
        TVKSite vk = VKSiteOf(site.substr(site.find("://") + 3));
        // The test server speaks only plain http.
        vk.allowHttp = true;
        return TPageSites{vk, fastDial};
    }
};

TEST_F(Bridge, PageFunctionsReachTheBrowserConverted) {
    ASSERT_EQ(wk->Load(vk + "/args"), 200);
    auto* ret = wk->WaitFor(kReport);
    ASSERT_NE(ret, nullptr);
    // Past the caps (17 arguments, a 64 KiB + 1 string) nothing is sent and the page gets false.
    EXPECT_EQ(ret->GetString(1), "true,false,false,false");
    // DownloadTrack is sent once; neither DownloadVideo call goes out because both exceed a cap;
    // ZRV_WebMp3Info without a callback sends no request.
    ASSERT_EQ(wk->count(msg::kPcDownloadTrack), 1);
    EXPECT_EQ(wk->count(msg::kPcDownloadVideo), 0);
    EXPECT_EQ(wk->count(msg::kMp3Request), 0);
    const TProcessMessage* m = wk->WaitFor(msg::kPcDownloadTrack);
    EXPECT_EQ(m->GetOrigin(), vk);
    ASSERT_EQ(m->GetSize(), 7u);
    EXPECT_EQ(m->GetString(0), "a string");
    // A whole number arrives as Int and 5.5 as Double; null, undefined and the object {a: 1} all
    // arrive as Null.
    EXPECT_EQ(m->GetType(1), TMsgType::Int);
    EXPECT_EQ(m->GetInt(1), 5);
    EXPECT_EQ(m->GetType(2), TMsgType::Double);
    EXPECT_EQ(m->GetDouble(2), 5.5);
    EXPECT_EQ(m->GetType(3), TMsgType::Bool);
    EXPECT_TRUE(m->GetBool(3));
    for (size_t i = 4; i < 7; ++i)
        EXPECT_EQ(m->GetType(i), TMsgType::Null) << i;
}

// The web process that shows a page: its pid and module-set count.
struct ProcessInfo {
    int sets = -1;
    long process = -1; // a token of the web process (the sandbox hides its id)
};
// Listens for a raw reply named "zrv:stats=<sets>;<process>". For "zrv:stats=3;42", substr(10)
// begins right after the 10-character prefix and stoi stops at ';', giving sets 3 and process 42.
// If no reply arrives within 5 s, both fields stay -1; the handler is removed either way.
ProcessInfo AskProcess(TBrowserView& view) {
    ProcessInfo info;
    test::OnRawMessage(view, [&](const std::string& name, GVariant*) {
        if (name.rfind("zrv:stats=", 0) != 0) return;
        size_t semi = name.find(';');
        info.sets = std::stoi(name.substr(10));
        info.process = std::stol(name.substr(semi + 1));
    });
    AskModuleSets(view);
    test::PumpUntil([&] { return info.process >= 0; }, 5s);
    test::OnRawMessage(view, nullptr);
    return info;
}

TEST_F(Bridge, ThreeFramesThreeModuleSetsCallbacksInTheMainFrameOnly) {
    // The main frame and the first sub-frame ask; every answer goes to the
    // main frame, which has one callback pending.
    wk->onMessage = [&](TBrowserView* v, const TProcessMessage& m) {
        // Answers every MP3 request with the values 1 and 2 through the view, whichever frame
        // asked.
        if (m.GetName() != msg::kMp3Request) return false;
        TProcessMessage done(msg::kMp3Done);
        done.SetInt(0, 1);
        done.SetInt(1, 2);
        v->SendProcessMessage(done);
        return true;
    };
    ASSERT_EQ(wk->Load(vk + "/frames"), 200);
    // Three reports are expected: two 'modules' from the sub-frames and one 'main' from the
    // answered callback.
    ASSERT_NE(wk->WaitFor(kReport, 3), nullptr);
    // Two requests are expected: the main frame's and the ?a sub-frame's.
    ASSERT_NE(wk->WaitFor(msg::kMp3Request, 2), nullptr);
    test::PumpFor(300ms);
    EXPECT_EQ(Reports("modules").size(), 2u);
    for (const auto& r : Reports("modules"))
        EXPECT_EQ(r.substr(2), "functionundefinedfunction"); // no bookmark functions on VK
    EXPECT_EQ(Reports("main"), std::vector<std::string>{"1,2"});
    EXPECT_TRUE(Reports("sub").empty()); // no sub-frame heard it, the asking one included
    // One module set each for the main frame and its two sub-frames.
    EXPECT_EQ(AskProcess(*wk->view).sets, 3);
}

TEST_F(Bridge, RemovedFramesGiveUpTheirModuleSets) {
    ASSERT_EQ(wk->Load(vk + "/churn"), 200);
    ASSERT_TRUE(test::PumpUntil([&] { return !Reports("churned").empty(); }, 20s));
    test::PumpFor(300ms);
    EXPECT_EQ(AskProcess(*wk->view).sets, 1); // the main frame's; ten iframes came and went
}

// The web process offers the page functions only where the browser would
// take their messages: VK frames of a VK page, the bookmark functions only
// to the fast-dial page.
TEST_F(Bridge, PageFunctionsOnlyInTheFramesThatMayUseThem) {
    // Written at the same path that Sites() gave the web processes as the fast-dial page.
    test::WriteFile(home.file("data/fastdial/fastdial.html"),
                    Page(kProbe, "<script>document.title = '7:' + probe();</script>"));
    test::WriteFile(home.file("data/other.html"),
                    Page(kProbe, "<script>document.title = '8:' + probe();</script>"));
    // The letters follow kProbe's order: the four VK functions, then the two bookmark functions.
    const std::string vkFns = "FFFF--", none = "------";
    struct Case {
        std::string url, title;
    } cases[] = {
        {vk + "/probe?n=1", "1:" + vkFns},
        {vk + "/probe?n=2&frame=" + vk + "/probe", "2:" + vkFns + "|" + vkFns},
        {vk + "/probe?n=3&frame=" + foreign + "/probe", "3:" + vkFns + "|" + none},
        {foreign + "/probe?n=4", "4:" + none},
        {foreign + "/probe?n=5&frame=" + vk + "/probe", "5:" + none + "|" + none},
        {fastDial, "7:----FF"},
        {"file://" + home.file("data/other.html"), "8:" + none},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(wk->Load(c.url), 200) << c.url;
        // The result is not checked here; the expectation below reports the title actually shown
        // if the wait ran out.
        test::PumpUntil([&] { return wk->view->GetTitle() == c.title; }, 5s);
        EXPECT_EQ(wk->view->GetTitle(), c.title) << c.url;
    }
}

// Defence in depth: a web process that offers the functions to another site
// (here one that takes the foreign name for VK's) gets nothing done.
TEST_F(Bridge, OnlyTheVKSiteDrivesNativeFeatures) {
    wk.reset();
    // Rebuilt so that its web processes take localhost for VK and offer the functions on the
    // foreign site.
    wk = std::make_unique<WebKitHarness>(home.file("cache"), Sites(foreign));
    TZrvPageMessages pm(TVKSite{"127.0.0.1", true, srv.port()});
    std::vector<std::string> tracks;
    pm.onVKNewTrack = [&](TZrvPageMessages*, const std::string& a, const std::string& t) {
        tracks.push_back(a + ":" + t);
    };
    wk->onMessage = [&](TBrowserView* v, const TProcessMessage& m) {
        // putMessage is given the view's current address along with the message.
        return pm.putMessage(m, v->GetURL());
    };

    ASSERT_EQ(wk->Load(foreign + "/frame"), 200); // another site
    ASSERT_NE(wk->WaitFor(kReport, 1), nullptr);
    // The messages really do come from the foreign origin, so it is the browser side alone that
    // has to refuse them.
    EXPECT_EQ(wk->received.back().GetOrigin(), foreign);
    ASSERT_EQ(wk->Load(foreign + "/frames"), 200); // foreign frames of a foreign page
    ASSERT_NE(wk->WaitFor(kReport, 3), nullptr);
    // No report from a foreign page reached onVKNewTrack.
    EXPECT_TRUE(tracks.empty());

    // Web processes of the program's own rule: VK sub-frames of a VK page.
    wk.reset();
    wk = std::make_unique<WebKitHarness>(home.file("cache"), Sites(vk));
    wk->onMessage = [&](TBrowserView* v, const TProcessMessage& m) {
        return pm.putMessage(m, v->GetURL());
    };
    ASSERT_EQ(wk->Load(vk + "/frames"), 200);
    ASSERT_NE(wk->WaitFor(kReport, 2), nullptr);
    // The two sub-frames' 'modules' reports become tracks once both sides agree on VK.
    EXPECT_EQ(tracks.size(), 2u);
}

TEST_F(Bridge, Mp3InformationEndToEnd) {
    // Here the browser side answers MP3 requests itself, fetching the file from the site it takes
    // for VK.
    TWebMP3InfoBP bp(TVKSite{"127.0.0.1", true, srv.port()});
    wk->onMessage = [&](TBrowserView* v, const TProcessMessage& m) { return bp.putMessage(v, m); };
    struct {
        const char* file;
        const char* want;
    } cases[] = {{"/tag.mp3", "100000,4096"}, {"/v2.mp3", "1000,0"}, {"/moved.mp3", "0"}};
    for (const auto& c : cases) {
        // Cleared so that Reports() counts only what this load sends.
        wk->received.clear();
        ASSERT_EQ(wk->Load(vk + "/mp3?f=" + c.file), 200);
        // The page asks twice, so it waits for both answers.
        ASSERT_TRUE(test::PumpUntil([&] { return Reports("mp3").size() == 2; }, 10s)) << c.file;
        EXPECT_EQ(Reports("mp3")[0], c.want);
    }
}

TEST_F(Bridge, LateAnswerAfterNavigationCallsNothing) {
    ASSERT_EQ(wk->Load(vk + "/mp3?f=/tag.mp3"), 200);
    ASSERT_NE(wk->WaitFor(msg::kMp3Request), nullptr);
    TProcessMessage done(msg::kMp3Done);
    done.SetInt(0, 7);
    done.SetInt(1, 0);
    wk->view->SendProcessMessage(done); // answered while the page is there
    // The answered callback makes the page ask again, so a second request is pending when the page
    // navigates away.
    ASSERT_NE(wk->WaitFor(msg::kMp3Request, 2), nullptr);
    EXPECT_EQ(Reports("mp3"), std::vector<std::string>{"7,0"});

    ASSERT_EQ(wk->Load(vk + "/blank"), 200);
    // The callback that answer would call belongs to a page that is gone, so the count must stay
    // at one.
    wk->view->SendProcessMessage(done); // the second request's page is gone
    test::PumpFor(500ms);
    EXPECT_EQ(Reports("mp3").size(), 1u);
}

TEST_F(Bridge, FaviconWatcherFollowsTheIconLink) {
    // After each successful load, the browser sends kLoadEnd with the view's identifier to the web
    // process, and the favicon reports follow.
    wk->onLoadEnd = [&](int status) {
        if (status != 200) return;
        TProcessMessage m(msg::kLoadEnd);
        m.SetInt(0, wk->view->GetIdentifier());
        wk->view->SendProcessMessage(m);
    };
    ASSERT_EQ(wk->Load(vk + "/blank"), 200);
    // /blank has no icon link, so the first report is "null".
    ASSERT_NE(wk->WaitFor(msg::kFavicon, 1), nullptr);
    ASSERT_EQ(wk->Load(vk + "/icon"), 200);
    ASSERT_NE(wk->WaitFor(msg::kFavicon, 2), nullptr);
    // An icon link added later is reported in its turn, as /later.png.
    wk->Run("var l = document.createElement('link'); l.rel = 'icon'; l.href = '/later.png';"
            "document.head.appendChild(l);");
    ASSERT_NE(wk->WaitFor(msg::kFavicon, 3), nullptr);
    // Changing the watched link's href is reported too.
    wk->Run("document.getElementById('i').setAttribute('href', 'data:image/png;base64,AA');");
    ASSERT_NE(wk->WaitFor(msg::kFavicon, 4), nullptr);
    // Once the link is removed, the report is "null", even though other icon links are still in
    // the head.
    wk->Run("document.getElementById('i').remove();");
    ASSERT_NE(wk->WaitFor(msg::kFavicon, 5), nullptr);
    EXPECT_EQ(Icons(), (std::vector<std::string>{"null", "/FAV.ICO", "/later.png",
                                                 "data:image/png;base64,AA", "null"}));
}

TEST_F(Bridge, CookieAdapterReadsWhatPagesSet) {
    TCookieAdapter cookies(wk->engine->GetCookieManager());
    int ends = 0;
    cookies.onLoadFromCEFEnd = [&](TCookieAdapter*) { ++ends; };
    cookies.LoadFromCEF("127.0.0.1");
    ASSERT_TRUE(test::PumpUntil([&] { return ends == 1; }, 5s)); // an empty store ends too
    EXPECT_EQ(cookies.count(), 0);

    ASSERT_EQ(wk->Load(vk + "/cookie"), 200);
    ASSERT_EQ(wk->Load(vk + "/blank"), 200);
    cookies.LoadFromCEF("127.0.0.1");
    ASSERT_TRUE(test::PumpUntil([&] { return ends == 2; }, 5s));
    ASSERT_EQ(cookies.count(), 2);
    ASSERT_NE(cookies.GetByName("a"), nullptr);
    EXPECT_EQ(cookies.GetByName("a")->value, "1");
    EXPECT_EQ(cookies.GetByName("b")->value, "2");
    // A domain with a leading dot finds neither cookie, so GetAsString comes back empty.
    cookies.LoadFromCEF(".127.0.0.1");
    ASSERT_TRUE(test::PumpUntil([&] { return ends == 3; }, 5s));
    EXPECT_EQ(cookies.GetAsString(), "");
}

TEST_F(Bridge, RequestHeaderPolicyAppliesInTheWebProcess) {
    TRequestHeaderPolicy p;
    // `always` headers go on every request; `matching` headers go only on requests whose address
    // starts with one of `matchPrefixes`.
    p.always = {{"Accept-Language", "ru-RU,ru;q=0.8"}};
    p.matching = {{"User-Agent", "PhoneAgent/1.0"}};
    p.matchPrefixes = {vk + "/"};
    wk->view->SetRequestHeaderPolicy(p);
    ASSERT_EQ(wk->Load(vk + "/hdr"), 200);
    // The foreign host does not match the prefix, so it gets only the language header.
    ASSERT_EQ(wk->Load(foreign + "/hdr"), 200);
    // With `matching` cleared, the next VK request goes out without the phone agent; the new
    // policy takes effect inside the same web process.
    p.matching.clear();
    wk->view->SetRequestHeaderPolicy(p);
    ASSERT_EQ(wk->Load(vk + "/hdr?again"), 200);
    // The /hdr handler appends on the server's thread.
    std::lock_guard<std::mutex> lock(mu);
    ASSERT_EQ(agents.size(), 3u);
    EXPECT_EQ(agents[0], "PhoneAgent/1.0|ru-RU,ru;q=0.8");
    EXPECT_NE(agents[1].find("|ru-RU,ru;q=0.8"), std::string::npos);
    EXPECT_EQ(agents[1].find("PhoneAgent"), std::string::npos);
    EXPECT_EQ(agents[2].find("PhoneAgent"), std::string::npos);
}

TEST_F(Bridge, HeadersHoldForTheFirstRequestOfAWebProcessThatTakesThePageOver) {
    TRequestHeaderPolicy p;
    p.always = {{"Accept-Language", "ru-RU,ru;q=0.8"}};
    p.matching = {{"User-Agent", "PhoneAgent/1.0"}};
    p.matchPrefixes = {vk + "/"};
    // The raw WebKit view is needed so the test can terminate its web process directly.
    auto* webView = WEBKIT_WEB_VIEW(wk->view->GetWidget());
    ASSERT_EQ(wk->Load(foreign + "/blank"), 200);
    long first = AskProcess(*wk->view).process;
    ASSERT_GT(first, 0);
    // Set while the page is shown; then its web process goes and the next
    // page starts a new one, whose very first request is that page.
    wk->view->SetRequestHeaderPolicy(p);
    // Stopping the process makes the next load start a new one, whose very first request must
    // already carry the policy set before.
    webkit_web_view_terminate_web_process(webView);
    ASSERT_EQ(wk->Load(vk + "/hdr?first"), 200);
    long second = AskProcess(*wk->view).process;
    // Once more with headers changed while the page is on another site.
    ASSERT_EQ(wk->Load(foreign + "/blank"), 200);
    p.matching = {{"User-Agent", "PhoneAgent/2.0"}};
    wk->view->SetRequestHeaderPolicy(p);
    webkit_web_view_terminate_web_process(webView);
    ASSERT_EQ(wk->Load(vk + "/hdr?second"), 200);
    long third = AskProcess(*wk->view).process;
    std::lock_guard<std::mutex> lock(mu);
    // Only /hdr requests are recorded, so the two /blank loads do not count.
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[0], "PhoneAgent/1.0|ru-RU,ru;q=0.8");
    EXPECT_EQ(agents[1], "PhoneAgent/2.0|ru-RU,ru;q=0.8");
    EXPECT_NE(first, second); // the pages did change process
    EXPECT_NE(second, third);
}

TEST_F(Bridge, ViewEvents) {
    std::vector<std::string> states;
    wk->view->onLoadingStateChange = [&](TBrowserView*, bool loading, bool back, bool) {
        // Each state is two letters, loading or not and able to go back or not; after a finished
        // load following another page, the last one is "-B".
        states.push_back(std::string(loading ? "L" : "-") + (back ? "B" : "-"));
    };
    std::string address;
    wk->view->onAddressChange = [&](TBrowserView*, const std::string& u) { address = u; };
    // A 404 page still reports its address.
    EXPECT_EQ(wk->Load(vk + "/missing"), 404);
    EXPECT_EQ(address, vk + "/missing");
    ASSERT_EQ(wk->Load(vk + "/blank"), 200);
    EXPECT_TRUE(wk->view->CanGoBack());
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), "-B");
    std::string source;
    wk->view->GetSource([&](const std::string& s) { source = s; });
    ASSERT_TRUE(test::PumpUntil([&] { return !source.empty(); }, 5s));
    EXPECT_EQ(source, Page("", "blank"));

    std::string css = "body { color: rgb(1, 2, 3) }";
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(css.data()), css.size());
    // The style sheet is given as a base64 data URL.
    wk->view->SetUserStyleSheet(std::string("data:text/css;charset=utf-8;base64,") + b64);
    g_free(b64);
    ASSERT_EQ(wk->Load(vk + "/style"), 200);
    ASSERT_TRUE(test::PumpUntil([&] { return !Reports("color").empty(); }, 5s));
    // An empty sheet removes the user style, so the next page shows the default black.
    wk->view->SetUserStyleSheet("");
    ASSERT_EQ(wk->Load(vk + "/style?plain"), 200);
    ASSERT_TRUE(test::PumpUntil([&] { return Reports("color").size() == 2; }, 5s));
    EXPECT_EQ(Reports("color"), (std::vector<std::string>{"rgb(1, 2, 3)", "rgb(0, 0, 0)"}));

    std::string downloaded;
    wk->view->onDownload = [&](TBrowserView*, const std::string& u) { downloaded = u; };
    wk->view->LoadURL(vk + "/file.bin");
    ASSERT_TRUE(test::PumpUntil([&] { return !downloaded.empty(); }, 10s));
    EXPECT_EQ(downloaded, vk + "/file.bin");
    test::PumpFor(300ms);
    // Walks all of home, including the cache directory, to confirm that no file of that name was
    // written.
    for (const auto& e : std::filesystem::recursive_directory_iterator(home.path()))
        EXPECT_EQ(e.path().filename().string().find("file.bin"), std::string::npos)
            << e.path(); // never written

    std::vector<std::string> popups;
    wk->view->onBeforePopup = [&](TBrowserView*, const std::string& u) { popups.push_back(u); };
    // A script run by the test, unlike one in a page at load time, does lead to onBeforePopup,
    // with the address resolved against the page.
    wk->Run("window.open('/popup', '_blank');");
    ASSERT_TRUE(test::PumpUntil([&] { return !popups.empty(); }, 5s));
    EXPECT_EQ(popups[0], vk + "/popup");

    std::string title;
    wk->view->onTitleChange = [&](TBrowserView*, const std::string& t) { title = t; };
    // A non-ASCII title must come back unchanged.
    wk->Run("document.title = 'Заголовок';");
    ASSERT_TRUE(test::PumpUntil([&] { return !title.empty(); }, 5s));
    EXPECT_EQ(title, "Заголовок");
}

// A page cannot open tabs on its own: window.open and a scripted click on a
// target=_blank link at load time, without a user gesture, ask for nothing.
TEST_F(Bridge, NoPopupsWithoutAUserGesture) {
    std::vector<std::string> popups;
    wk->view->onBeforePopup = [&](TBrowserView*, const std::string& u) { popups.push_back(u); };
    ASSERT_EQ(wk->Load(vk + "/opener"), 200);
    ASSERT_TRUE(test::PumpUntil([&] { return !Reports("opened").empty(); }, 5s));
    test::PumpFor(300ms);
    // The message is built only when the expectation fails, which is exactly when `popups` has an
    // element, so popups[0] is read only then.
    EXPECT_TRUE(popups.empty()) << popups.size() << " asked, the first " << popups[0];
}

TEST_F(Bridge, LocalPagesCarryTheirFileOrigin) {
    std::string file = home.file("data/fastdial/fastdial.html");
    // The fast-dial page, the only one that gets the bookmark functions, calls zrvbm_add as soon
    // as it loads.
    test::WriteFile(file, Page("", "<script>zrvbm_add('http://u/', 'T');</script>"));
    ASSERT_EQ(wk->Load("file://" + file), 200);
    const TProcessMessage* m = wk->WaitFor(msg::kBmAdd);
    ASSERT_NE(m, nullptr);
    // For a local page, the origin is the whole file address, path included.
    EXPECT_EQ(m->GetOrigin(), "file://" + file);
    // OriginOfUrl drops the query, so the same file with "?x" appended has the same origin.
    EXPECT_EQ(m->GetOrigin(), OriginOfUrl("file://" + file + "?x"));
}

} // namespace
} // namespace zrv
