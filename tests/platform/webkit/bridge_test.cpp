// The page bridge with the real engine: WebKit's web processes load our
// extension, pages served from 127.0.0.1 call the page functions, and the
// browser side answers.
#include <gtest/gtest.h>

#include "bridge/cookie_adapter.h"
#include "bridge/message_names.h"
#include "bridge/page_messages.h"
#include "bridge/web_mp3_info_bp.h"
#include "platform/webkit/webkit_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;
using test::WebKitHarness;

const char* const kReport = "zrvpc_NewTrack"; // the pages report through it: (tag, value)

std::string Page(const std::string& head, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'>" + head + "</head><body>" + body +
           "</body></html>";
}

[[maybe_unused]] std::string Id3File(int version, uint32_t size, size_t total) {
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

    void SetUp() override {
        if (!test::InitGtk()) GTEST_SKIP() << "no display";
        auto& s = srv.server();
        // WebKit keeps connections open; the server would wait them out when it stops.
        s.set_keep_alive_max_count(1);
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
        s.Get("/frames", [](const httplib::Request& q, httplib::Response& r) {
            std::string sub = q.has_param("sub") ? q.get_param_value("sub") : "/frame";
            r.set_content(
                Page("<script>function zrvbm_onJSONData(t) { zrvpc_NewTrack('main', t); }</script>",
                     "<iframe src='" + sub + "?a'></iframe><iframe src='" + sub + "?b'></iframe>"),
                "text/html");
        });
        s.Get("/frame", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Page("<script>"
                               "function zrvbm_onJSONData(t) { zrvpc_NewTrack('sub', t); }"
                               "zrvpc_NewTrack('modules', location.search + typeof ZRV_WebMp3Info "
                               "+ typeof zrvbm_add +"
                               " typeof zrvsl_setVKBackground);"
                               "</script>",
                               ""),
                          "text/html");
        });
        s.Get("/blank", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(Page("", "blank"), "text/html");
        });
        srv.Start();
        vk = "http://127.0.0.1:" + std::to_string(srv.port());
        foreign = "http://localhost:" + std::to_string(srv.port());
        wk = std::make_unique<WebKitHarness>(home.file("cache"));
    }
};

TEST_F(Bridge, PageFunctionsReachTheBrowserConverted) {
    ASSERT_EQ(wk->Load(vk + "/args"), 200);
    auto* ret = wk->WaitFor(kReport);
    ASSERT_NE(ret, nullptr);
    // Past the caps (17 arguments, a 64 KiB + 1 string) nothing is sent and the page gets false.
    EXPECT_EQ(ret->GetString(1), "true,false,false,false");
    ASSERT_EQ(wk->count(msg::kPcDownloadTrack), 1);
    EXPECT_EQ(wk->count(msg::kPcDownloadVideo), 0);
    EXPECT_EQ(wk->count(msg::kMp3Request), 0);
    const TProcessMessage* m = wk->WaitFor(msg::kPcDownloadTrack);
    EXPECT_EQ(m->GetOrigin(), vk);
    ASSERT_EQ(m->GetSize(), 7u);
    EXPECT_EQ(m->GetString(0), "a string");
    EXPECT_EQ(m->GetType(1), TMsgType::Int);
    EXPECT_EQ(m->GetInt(1), 5);
    EXPECT_EQ(m->GetType(2), TMsgType::Double);
    EXPECT_EQ(m->GetDouble(2), 5.5);
    EXPECT_EQ(m->GetType(3), TMsgType::Bool);
    EXPECT_TRUE(m->GetBool(3));
    for (size_t i = 4; i < 7; ++i)
        EXPECT_EQ(m->GetType(i), TMsgType::Null) << i;
}

TEST_F(Bridge, ThreeFramesThreeModuleSetsCallbacksInTheMainFrameOnly) {
    ASSERT_EQ(wk->Load(vk + "/frames"), 200);
    ASSERT_NE(wk->WaitFor(kReport, 2), nullptr);
    for (const auto& m : wk->received) {
        if (m.GetName() == kReport) {
            EXPECT_EQ(m.GetString(1).substr(2), "functionfunctionfunction");
        }
    }

    TProcessMessage data(msg::kBmOnJSONData);
    data.SetString(0, "[1]");
    wk->view->SendProcessMessage(data);
    const TProcessMessage* got = wk->WaitFor(kReport, 3);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetString(0), "main");
    EXPECT_EQ(got->GetString(1), "[1]");
    test::PumpFor(300ms);
    EXPECT_EQ(wk->count(kReport), 3); // no sub-frame heard it
}

TEST_F(Bridge, OnlyTheVKSiteDrivesNativeFeatures) {
    TZrvPageMessages pm("127.0.0.1");
    std::vector<std::string> tracks;
    pm.onVKNewTrack = [&](TZrvPageMessages*, const std::string& a, const std::string& t) {
        tracks.push_back(a + ":" + t);
    };
    wk->onMessage = [&](TBrowserView*, const TProcessMessage& m) { return pm.putMessage(m); };

    ASSERT_EQ(wk->Load(foreign + "/frame"), 200); // another site
    ASSERT_NE(wk->WaitFor(kReport, 1), nullptr);
    EXPECT_EQ(wk->received.back().GetOrigin(), foreign);
    ASSERT_EQ(wk->Load(vk + "/frames?sub=" + foreign + "/frame"),
              200); // foreign frames in a VK page
    ASSERT_NE(wk->WaitFor(kReport, 3), nullptr);
    EXPECT_TRUE(tracks.empty());

    ASSERT_EQ(wk->Load(vk + "/frames"), 200); // VK sub-frames of a VK page
    ASSERT_NE(wk->WaitFor(kReport, 5), nullptr);
    EXPECT_EQ(tracks.size(), 2u);
}

} // namespace
} // namespace zrv
