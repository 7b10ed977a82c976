// Player-control and style messages in the browser process: who may send
// them, with which arguments; the VK-address test.
#include "bridge/page_messages.h"

#include <gtest/gtest.h>

#include "bridge/message_names.h"
#include "support/fake_engine.h"

namespace zrv {
namespace {

using fake::PageMessage;

// The second field allows plain http for the site, as the "test switch" cases show.
const TVKSite kVK{"vk.com", false};
const TVKSite kVKPlainHttp{"vk.com", true};

// Every native event a sender may raise, as "name:args".
struct Recorder {
    TZrvPageMessages pm;
    std::vector<std::string> log;
    // Each handler appends "kind:" and its arguments joined by "|", so a test compares the whole
    // ordered list of raised events. The lambdas capture this Recorder by reference, so it must
    // stay where it was built.
    explicit Recorder(TVKSite vk) : pm(std::move(vk)) {
        pm.onVKNewTrack = [&](TZrvPageMessages*, const std::string& a, const std::string& t) {
            log.push_back("new:" + a + "|" + t);
        };
        pm.onVKBackgroundChange = [&](TZrvPageMessages*, const std::string& u) {
            log.push_back("bg:" + u);
        };
        pm.onVKMDownload = [&](TZrvPageMessages*, const std::string& u, const std::string& a,
                               const std::string& t) {
            log.push_back("dl:" + u + "|" + a + "|" + t);
        };
        pm.onVKMAddPlaylist = [&](TZrvPageMessages*, const std::string& u, const std::string& a,
                                  const std::string& t) {
            log.push_back("add:" + u + "|" + a + "|" + t);
        };
        pm.onVKVDownload = [&](TZrvPageMessages*, const std::string& u, const std::string& t) {
            log.push_back("video:" + u + "|" + t);
        };
    }
};

// The sender is a frame of `frameUrl` (its origin computed as the web process
// does) inside a view that has committed `viewUrl`; each sends one of every
// native message.
TEST(PageMessages, OnlyVKFramesOfVKViewsRaiseNativeEvents) {
    // frameUrl gives the sender's origin and viewUrl the view's committed address. raises says
    // whether all five native events are expected.
    struct Case {
        const char* what;
        std::string frameUrl, viewUrl;
        TVKSite vk;
        bool raises;
    } cases[] = {
        {"VK https main frame", "https://vk.com/audio", "https://vk.com/audio", kVK, true},
        {"VK https sub-frame in VK", "https://vk.com/widget", "https://vk.com/feed", kVK, true},
        {"foreign iframe in VK", "https://evil.example/x", "https://vk.com/feed", kVK, false},
        {"VK iframe in a foreign page", "https://vk.com/widget", "https://evil.example/", kVK,
         false},
        {"about:blank frame in VK", "about:blank", "https://vk.com/feed", kVK, false},
        {"srcdoc frame in VK", "about:srcdoc", "https://vk.com/feed", kVK, false},
        {"data: frame in VK", "data:text/html,<b>hi</b>", "https://vk.com/feed", kVK, false},
        {"file: page", "file:///home/u/vk.com.html", "file:///home/u/vk.com.html", kVK, false},
        {"http VK without the test switch", "http://vk.com/audio", "http://vk.com/audio", kVK,
         false},
        {"http VK with the test switch", "http://vk.com/audio", "http://vk.com/audio", kVKPlainHttp,
         true},
        {"VK on another port", "https://vk.com:8443/", "https://vk.com:8443/", kVK, false},
        {"http VK on another port, test switch", "http://vk.com:8080/", "http://vk.com:8080/",
         kVKPlainHttp, false},
        {"mobile VK", "https://m.vk.com/", "https://m.vk.com/", kVK, false},
        {"look-alike host", "https://vk.com.evil.example/", "https://vk.com.evil.example/", kVK,
         false},
        {"user part before a foreign host", "https://vk.com@evil.example/",
         "https://vk.com@evil.example/", kVK, false},
        {"web process claims VK in a foreign view", "https://vk.com/", "https://evil.example/", kVK,
         false},
        {"https VK frame in an http VK view", "https://vk.com/", "http://vk.com/", kVKPlainHttp,
         false},
        {"no committed address", "https://vk.com/", "", kVK, false},
    };
    using S = std::string;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r(c.vk);
        const std::string origin = OriginOfUrl(c.frameUrl);
        const std::string track = "https://cs1.vk.me/a.mp3";
        // True in every case, refused senders included. Only the log shows whether events were
        // raised.
        EXPECT_TRUE(
            r.pm.putMessage(PageMessage(origin, msg::kPcNewTrack, {S("a"), S("t")}), c.viewUrl));
        r.pm.putMessage(PageMessage(origin, msg::kSlSetVKBackground, {S("b")}), c.viewUrl);
        r.pm.putMessage(PageMessage(origin, msg::kPcDownloadTrack, {track, S("a"), S("t")}),
                        c.viewUrl);
        r.pm.putMessage(PageMessage(origin, msg::kPcAddToPlayer, {track, S("a"), S("t")}),
                        c.viewUrl);
        r.pm.putMessage(PageMessage(origin, msg::kPcDownloadVideo, {S("https://v/1"), S("t")}),
                        c.viewUrl);
        // Each case yields either all five events, in send order, or none. On failure, log.front()
        // is evaluated only when the log is not empty, so it names the first event that got
        // through.
        if (c.raises)
            EXPECT_EQ(r.log,
                      (std::vector<std::string>{"new:a|t", "bg:b", "dl:" + track + "|a|t",
                                                "add:" + track + "|a|t", "video:https://v/1|t"}));
        else
            EXPECT_TRUE(r.log.empty()) << r.log.front();
    }
}

TEST(PageMessages, ExactArgumentsAndWebAddressesOnly) {
    Recorder r(kVK);
    const std::string vk = "https://vk.com", view = "https://vk.com/audio";
    using S = std::string;
    // Sent from the VK origin inside a VK view, so only the argument checks can refuse these.
    auto put = [&](const char* name, std::vector<TMsgValue> args) {
        return r.pm.putMessage(PageMessage(vk, name, std::move(args)), view);
    };
    // Too few, too many, or non-string arguments are dropped without an event. Track download and
    // add take exactly three strings, new track and video exactly two.
    put(msg::kPcDownloadTrack, {S("http://u"), S("a")}); // two: ignored
    put(msg::kPcDownloadTrack, {S("http://u"), S("a"), S("t"), S("x")});
    put(msg::kPcDownloadTrack, {S("http://u"), int32_t(5), true}); // not strings
    put(msg::kPcNewTrack, {S("a")});
    // Addresses the program would fetch: the web only.
    for (const char* bad : {"gopher://127.0.0.1:6379/_INFO", "file:///etc/passwd",
                            "ftp://127.0.0.1/a.mp3", "dict://127.0.0.1:11211/stat", "a.mp3", ""}) {
        // Only http and https addresses pass, with the scheme matched case-insensitively (the
        // "HTTPS" video below is accepted). Other schemes, a bare file name and "" are dropped,
        // for all three address-carrying messages.
        put(msg::kPcDownloadTrack, {S(bad), S("a"), S("t")});
        put(msg::kPcAddToPlayer, {S(bad), S("a"), S("t")});
        put(msg::kPcDownloadVideo, {S(bad), S("t")});
    }
    put(msg::kPcAddToPlayer, {S("http://u/1"), S("a"), S("t")});
    put(msg::kPcNewTrack, {S("a"), S("t")});
    put(msg::kPcDownloadVideo, {S("HTTPS://v/2"), S("t")});
    // Only the three valid calls after the loop reach the log, in order.
    EXPECT_EQ(r.log,
              (std::vector<std::string>{"add:http://u/1|a|t", "new:a|t", "video:HTTPS://v/2|t"}));
    // Names this class does not handle, kMp3Request among them, return false.
    EXPECT_FALSE(put("zrvbm_add", {S("u"), S("t")}));
    EXPECT_FALSE(put(msg::kMp3Request, {S("u")}));
}

// One byte over kMaxPageStringBytes drops the whole background message.
TEST(PageMessages, OversizedMessagesAreDropped) {
    Recorder r(kVK);
    r.pm.putMessage(PageMessage("https://vk.com", msg::kSlSetVKBackground,
                                {std::string(kMaxPageStringBytes + 1, 'x')}),
                    "https://vk.com/");
    EXPECT_TRUE(r.log.empty());
}

TEST(VKAddress, HostIsParsedNotMatchedAsText) {
    struct Case {
        const char* url;
        // vk is the expectation for the https-only site, vkWithSwitch the one when plain http is
        // allowed too.
        bool vk, vkWithSwitch;
    } cases[] = {
        {"https://vk.com/", true, true},
        {"https://VK.com/feed?x", true, true},
        {"https://vk.com", true, true},
        {"https://vk.com:443/a", true, true},
        {"http://vk.com/", false, true},
        {"http://vk.com:8080/", false, false},
        {"https://vk.com:8443/", false, false},
        {"https://vk.com.evil.example/", false, false},
        {"https://vk.com@evil.example/", false, false},
        {"https://evil.example/?https://vk.com/", false, false},
        {"https://evil.example/#@vk.com", false, false},
        {"https://m.vk.com/", false, false},
        {"https://evilvk.com/", false, false},
        {"ftp://vk.com/", false, false},
        {"https://vk.com\\@evil.example/", false, false},
        {"https://vk.com /", false, false},
        {"vk.com", false, false},
        {"", false, false},
    };
    // The host compares case-insensitively, and https's default port 443 is accepted. Plain http
    // counts only with the switch and only on its default port. Other ports, sub-hosts,
    // look-alikes, user-info, a backslash, a space, no scheme or "" are never VK. vk.com only in
    // the query or fragment does not count.
    for (const Case& c : cases) {
        EXPECT_EQ(IsVKUrl(c.url, kVK), c.vk) << c.url;
        EXPECT_EQ(IsVKUrl(c.url, kVKPlainHttp), c.vkWithSwitch) << c.url;
    }
    // Origins are only ever "scheme://host[:port]".
    EXPECT_TRUE(IsVKOrigin("https://vk.com", kVK));
    EXPECT_FALSE(IsVKOrigin("https://vk.com/", kVK));
    EXPECT_FALSE(IsVKOrigin("https://user@vk.com", kVK));
    // Only the engine's own form: no empty or default port, no capitals.
    for (const char* o :
         {"https://vk.com:", "https://vk.com:443", "https://VK.com", "https://vk.com#"})
        EXPECT_FALSE(IsVKOrigin(o, kVK)) << o;
    EXPECT_FALSE(IsVKOrigin("", kVK));
}

TEST(VKAddress, HostAsTheProgramNamesIt) {
    struct Case {
        const char* host;
        const char* siteHost;
        int port;
    } cases[] = {
        {"vk.com", "vk.com", 0},         {"127.0.0.1:8080", "127.0.0.1", 8080},
        {"vk.com:", "vk.com:", 0},       // no digits: no port
        {"vk.com:80a", "vk.com:80a", 0}, // not a port
        {"[::1]:80", "[::1]:80", 0},     // more than one colon: left whole
    };
    for (const Case& c : cases) {
        TVKSite vk = VKSiteOf(c.host);
        EXPECT_EQ(vk.host, c.siteHost) << c.host;
        EXPECT_EQ(vk.port, c.port) << c.host;
        EXPECT_FALSE(vk.allowHttp) << c.host; // the test switch is off in this run
    }
}

// What the web process offers each frame, by the same rule the browser holds
// the frame's messages to.
TEST(PageFunctions, VKFramesOfVKPagesAndTheFastDialPageOnly) {
    const std::string fastDial = "file:///opt/z/data/fastdial/fastdial.html";
    const TPageSites sites{kVK, fastDial};
    const TPageSites plainHttp{TVKSite{"127.0.0.1", true, 8080}, fastDial};
    using E = EPageFunctions;
    struct Case {
        const char* frame;
        const char* page;
        E expected;
        const TPageSites* in;
    } cases[] = {
        {"https://vk.com/feed", "https://vk.com/feed", E::VK, &sites},
        {"https://vk.com/frame", "https://vk.com/audio", E::VK, &sites},     // VK sub-frame
        {"https://evil.example/ad", "https://vk.com/feed", E::None, &sites}, // foreign iframe
        {"https://vk.com/widget", "https://evil.example/", E::None, &sites}, // VK in foreign page
        {"about:blank", "https://vk.com/feed", E::None, &sites},
        {"about:srcdoc", "https://vk.com/feed", E::None, &sites},
        {"data:text/html,x", "https://vk.com/feed", E::None, &sites},
        {"http://vk.com/", "http://vk.com/", E::None, &sites}, // http without the switch
        {"https://vk.com:8443/", "https://vk.com:8443/", E::None, &sites},
        {"https://m.vk.com/", "https://m.vk.com/", E::None, &sites},
        {"file:///home/u/vk.html", "file:///home/u/vk.html", E::None, &sites},
        {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/", E::VK, &plainHttp},
        {"http://127.0.0.1:8081/a", "http://127.0.0.1:8081/", E::None, &plainHttp},
        {"http://localhost:8080/a", "http://127.0.0.1:8080/", E::None, &plainHttp},
        {"file:///opt/z/data/fastdial/fastdial.html", "file:///opt/z/data/fastdial/fastdial.html",
         E::FastDial, &sites},
        {"file:///opt/z/data/fastdial/fastdial.html?x#y",
         "file:///opt/z/data/fastdial/fastdial.html", E::FastDial, &sites},
        {"file:///opt/z/data/fastdial/other.html", "file:///opt/z/data/fastdial/other.html",
         E::None, &sites},
        // The fast-dial file framed by another page, and a page framed by it.
        {"file:///opt/z/data/fastdial/fastdial.html", "https://evil.example/", E::None, &sites},
        {"https://evil.example/", "file:///opt/z/data/fastdial/fastdial.html", E::None, &sites},
    };
    // The frame is passed as its origin, the page as its full address. VK functions need both to
    // be the VK site. Fast-dial needs the frame origin and the page to be the same fast-dial file;
    // OriginOfUrl drops the frame's query and fragment.
    for (const Case& c : cases)
        EXPECT_EQ(PageFunctionsFor(OriginOfUrl(c.frame), c.page, *c.in), c.expected)
            << c.frame << " in " << c.page;
    // No fast-dial page named: no file is the fast-dial page.
    EXPECT_EQ(PageFunctionsFor("", "", TPageSites{kVK, ""}), E::None);
}

TEST(EngineUrl, OriginsAndHeaderPolicy) {
    // The host is lower-cased, and a default port dropped while others stay. A file address keeps
    // its path without the query, and about: and data: give "".
    EXPECT_EQ(OriginOfUrl("https://VK.com/feed?x#y"), "https://vk.com");
    EXPECT_EQ(OriginOfUrl("http://127.0.0.1:8080/a"), "http://127.0.0.1:8080");
    EXPECT_EQ(OriginOfUrl("https://vk.com:443/"), "https://vk.com");
    EXPECT_EQ(OriginOfUrl("file:///opt/z/data/fastdial/fastdial.html?x"),
              "file:///opt/z/data/fastdial/fastdial.html");
    EXPECT_EQ(OriginOfUrl("about:blank"), "");
    EXPECT_EQ(OriginOfUrl("data:text/html,hi"), "");

    // Headers in always go on every request. Those in matching go only when the address starts
    // with a prefix in matchPrefixes.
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
