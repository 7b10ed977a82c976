// Player-control and style messages in the browser process: who may send
// them and with how many arguments.
#include "bridge/page_messages.h"

#include <gtest/gtest.h>

#include "bridge/message_names.h"
#include "support/fake_engine.h"

namespace zrv {
namespace {

using fake::PageMessage;

struct Case {
    const char* origin;
    bool accepted;
};

TEST(PageMessages, OnlyTheVKSiteDrivesNativeFeatures) {
    const Case cases[] = {
        {"https://vk.com", true},
        {"http://vk.com", true},
        {"http://vk.com:8080", true},
        {"https://m.vk.com", false},
        {"https://vk.com.evil.io", false},
        {"https://evilvk.com", false},
        {"ftp://vk.com", false},
        {"file:///vk.com", false},
        {"", false},
        {"https://user@vk.com", false},
        {"https://vk.com/path", false},
    };
    for (const auto& c : cases) {
        TZrvPageMessages pm("vk.com");
        int events = 0;
        pm.onVKBackgroundChange = [&](TZrvPageMessages*, const std::string&) { ++events; };
        EXPECT_TRUE(
            pm.putMessage(PageMessage(c.origin, msg::kSlSetVKBackground, {std::string("u")})));
        EXPECT_EQ(events, c.accepted ? 1 : 0) << c.origin;
    }
}

TEST(PageMessages, ExactArgumentCountsAndMapping) {
    TZrvPageMessages pm("vk.com");
    std::vector<std::string> log;
    pm.onVKNewTrack = [&](TZrvPageMessages*, const std::string& a, const std::string& t) {
        log.push_back("new:" + a + "|" + t);
    };
    pm.onVKMDownload = [&](TZrvPageMessages*, const std::string& u, const std::string& a,
                           const std::string& t) { log.push_back("dl:" + u + "|" + a + "|" + t); };
    pm.onVKMAddPlaylist = [&](TZrvPageMessages*, const std::string& u, const std::string& a,
                              const std::string& t) {
        log.push_back("add:" + u + "|" + a + "|" + t);
    };
    pm.onVKVDownload = [&](TZrvPageMessages*, const std::string& u, const std::string& t) {
        log.push_back("video:" + u + "|" + t);
    };
    const std::string vk = "https://vk.com";
    using S = std::string;
    pm.putMessage(PageMessage(vk, msg::kPcDownloadTrack, {S("u"), S("a")})); // two: ignored
    pm.putMessage(PageMessage(vk, msg::kPcDownloadTrack, {S("u"), S("a"), S("t"), S("x")}));
    pm.putMessage(
        PageMessage(vk, msg::kPcDownloadTrack, {S("u"), int32_t(5), true})); // read as strings
    pm.putMessage(PageMessage(vk, msg::kPcAddToPlayer, {S("u"), S("a"), S("t")}));
    pm.putMessage(PageMessage(vk, msg::kPcNewTrack, {S("a"), S("t")}));
    pm.putMessage(PageMessage(vk, msg::kPcNewTrack, {S("a")}));
    pm.putMessage(PageMessage(vk, msg::kPcDownloadVideo, {S("v"), S("t")}));
    EXPECT_EQ(log, (std::vector<std::string>{"dl:u||", "add:u|a|t", "new:a|t", "video:v|t"}));
    EXPECT_FALSE(pm.putMessage(PageMessage(vk, "zrvbm_add", {S("u"), S("t")})));
    EXPECT_FALSE(pm.putMessage(PageMessage(vk, msg::kMp3Request, {S("u")})));
}

TEST(PageMessages, OversizedMessagesAreDropped) {
    TZrvPageMessages pm("vk.com");
    int events = 0;
    pm.onVKBackgroundChange = [&](TZrvPageMessages*, const std::string&) { ++events; };
    pm.putMessage(PageMessage("https://vk.com", msg::kSlSetVKBackground,
                              {std::string(kMaxPageStringBytes + 1, 'x')}));
    EXPECT_EQ(events, 0);
}

TEST(EngineUrl, OriginsAndHeaderPolicy) {
    EXPECT_EQ(OriginOfUrl("https://VK.com/feed?x#y"), "https://vk.com");
    EXPECT_EQ(OriginOfUrl("http://127.0.0.1:8080/a"), "http://127.0.0.1:8080");
    EXPECT_EQ(OriginOfUrl("https://vk.com:443/"), "https://vk.com");
    EXPECT_EQ(OriginOfUrl("file:///opt/z/data/fastdial/fastdial.html?x"),
              "file:///opt/z/data/fastdial/fastdial.html");
    EXPECT_EQ(OriginOfUrl("about:blank"), "");
    EXPECT_EQ(OriginOfUrl("data:text/html,hi"), "");

    TRequestHeaderPolicy p;
    p.always = {{"Accept-Language", "ru"}};
    p.matching = {{"User-Agent", "phone"}};
    p.matchPrefixes = {"http://vk.com", "https://vk.com"};
    EXPECT_EQ(ApplyHeaderPolicy(p, "https://vk.com/feed").size(), 2u);
    EXPECT_EQ(ApplyHeaderPolicy(p, "https://VK.com/feed").size(), 1u);
    EXPECT_EQ(ApplyHeaderPolicy(p, "https://yandex.ru/").size(), 1u);
}

} // namespace
} // namespace zrv
