// The render-process host on the fake engine: module sets per context,
// watchers per browser, routing into the main frame, MP3 callbacks.
#include "bridge/rp_handler.h"

#include <gtest/gtest.h>

#include "bridge/message_names.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using fake::FakeValue;

// Counts the watcher starts per browser identifier.
struct CountingWatcher : TZrvBrowserWatcher {
    // Receives the identifier of each browser whose watcher is started; the vector belongs to the
    // fixture.
    std::vector<int32_t>* log;
    explicit CountingWatcher(std::vector<int32_t>* l) : log(l) {}
    // A call to GetFavicon is what counts as a watcher start.
    void GetFavicon(const TRenderBrowserRef& b) override { log->push_back(b->GetIdentifier()); }
};

// A bookmark-like module that takes one name, to see the order of asking.
struct NameModule : TZrvPageModule {
    std::vector<std::string>* log;
    explicit NameModule(std::vector<std::string>* l) : log(l) {}
    // Logs every message name it is asked about but claims only "zrvbm_onJSONData". Tests can
    // therefore see both which messages reached it and which were handled.
    bool putMessage(const TProcessMessage& m) override {
        log->push_back(m.GetName());
        return m.GetName() == "zrvbm_onJSONData";
    }
};

// The fast-dial address given to the handler. Its main frame gets the bookmark module and no page
// functions.
const std::string kFastDial = "file:///opt/z/data/fastdial/fastdial.html";

class RenderHost : public ::testing::Test {
protected:
    test::TempHome home;
    std::vector<int32_t> started;
    std::vector<std::string> asked; // by the fast-dial page's (bookmark) module
    // The handler gets the VK site, the fast-dial address, a factory of NameModules logging into
    // asked, and a factory of CountingWatchers logging into started. rp is declared after handler
    // because it is constructed with a reference to it.
    TZrvRPHandler handler{TPageSites{TVKSite{"vk.com"}, kFastDial},
                          [this](const TRenderBrowserRef&, const TJSContextRef&) {
                              return std::make_unique<NameModule>(&asked);
                          },
                          [this] { return std::make_unique<CountingWatcher>(&started); }};
    fake::FakeRenderProcess rp{handler};
};

TEST_F(RenderHost, EveryFrameGetsItsOwnModuleSetAndNavigationReplacesIt) {
    auto b = rp.CreateBrowser(1, "https://vk.com/");
    auto s1 = rp.AddSubFrame(b, "https://vk.com/a");
    auto s2 = rp.AddSubFrame(b, "https://vk.com/b");
    // There is one module set per JavaScript context: the main frame and two sub-frames give 3.
    EXPECT_EQ(handler.moduleMap->size(), 3u);
    EXPECT_NE(handler.moduleMap->find(*s1->context), nullptr);

    auto old = b->mainFrame->context;
    // Navigating the main frame releases its old context and creates a new one. The old set is
    // gone, the new one is present, and the count stays 3.
    rp.Navigate(b, b->mainFrame, "https://vk.com/next");
    EXPECT_EQ(handler.moduleMap->find(*old), nullptr);
    EXPECT_NE(handler.moduleMap->find(*b->mainFrame->context), nullptr);
    EXPECT_EQ(handler.moduleMap->size(), 3u);

    // Released twice or never seen: nothing changes.
    handler.OnContextReleased(b, b->mainFrame, old);
    handler.OnContextCreated(b, s1, s1->context);
    EXPECT_EQ(handler.moduleMap->size(), 3u);
}

// Each case gives a page, a frame, and whether the VK page functions and the bookmark module are
// expected. VK functions appear only when both the page and the frame are https on vk.com.
// Bookmarks appear only in the fast-dial main frame; a sub-frame there gets nothing, even one on
// vk.com.
TEST_F(RenderHost, PageFunctionsOnlyWhereTheFrameMayHaveThem) {
    struct Case {
        const char* page;
        const char* frame; // nullptr: the main frame
        bool vk, bookmarks;
    } cases[] = {
        {"https://vk.com/feed", nullptr, true, false},
        {"https://vk.com/feed", "https://vk.com/frame", true, false},
        {"https://vk.com/feed", "https://evil.example/", false, false},
        {"https://vk.com/feed", "about:blank", false, false},
        {"https://evil.example/", nullptr, false, false},
        {"https://evil.example/", "https://vk.com/widget", false, false},
        {"http://vk.com/", nullptr, false, false},
        {kFastDial.c_str(), nullptr, false, true},
        {kFastDial.c_str(), "https://vk.com/", false, false},
    };
    // Each case uses a fresh browser with its own identifier, starting at 101, and destroys it
    // afterwards.
    int id = 100;
    for (const Case& c : cases) {
        auto b = rp.CreateBrowser(++id, c.page);
        auto frame = c.frame ? rp.AddSubFrame(b, c.frame) : b->mainFrame;
        const std::string where = std::string(c.page) + " / " + (c.frame ? c.frame : "main");
        for (const char* fn :
             {msg::kPcNewTrack, msg::kPcDownloadTrack, msg::kSlSetVKBackground, msg::kWebMp3Info}) {
            // A page function counts as present only if its name is on the context's global object
            // and is a function.
            auto v = frame->context->global->GetValue(fn);
            EXPECT_EQ(v && v->IsFunction(), c.vk) << where << " " << fn;
        }
        auto* set = handler.moduleMap->find(*frame->context);
        EXPECT_EQ(set && set->bmstorjs, c.bookmarks) << where;
        // No set at all for a frame that gets nothing.
        EXPECT_EQ(set != nullptr, c.vk || c.bookmarks) << where;
        rp.DestroyBrowser(b);
    }
}

TEST_F(RenderHost, MessagesGoToTheMainFrameOnlyInModuleOrder) {
    auto b = rp.CreateBrowser(1, "https://vk.com/");
    auto sub = rp.AddSubFrame(b, "https://vk.com/frame");
    auto& mainDone = b->mainFrame->context->Record("done");
    auto& subDone = sub->context->Record("done");
    (void)mainDone;
    (void)subDone;

    // The sub-frame asks; the answer goes to the main frame, whose module set
    // has nothing pending, so no page sees it.
    int subCalls = 0;
    // Counts calls to the sub-frame's callback, which must stay at zero.
    auto subCb = FakeValue::Function([&](const TJSValueRef&, const TJSValueList&) {
        ++subCalls;
        return FakeValue::Undefined();
    });
    // The sub-frame's request itself is accepted and returns true.
    EXPECT_TRUE(sub->context->Call(msg::kWebMp3Info, {FakeValue::String("http://x/a.mp3"), subCb})
                    ->GetBoolValue());
    TProcessMessage done(msg::kMp3Done);
    done.SetInt(0, 10);
    done.SetInt(1, 0);
    // Delivery goes to the main frame's module set, which has no pending request, so the
    // sub-frame's callback is never called.
    rp.Deliver(b, done);
    EXPECT_EQ(subCalls, 0);

    auto fd = rp.CreateBrowser(2, kFastDial);
    rp.AddSubFrame(fd, kFastDial + "?sub");
    asked.clear();
    // Called directly, the handler returns false here even for the one name NameModule claims.
    EXPECT_FALSE(handler.OnProcessMessageReceived(fd, TProcessMessage("zrvbm_onJSONData")));
    // A name nobody knows is still passed to the main frame's set.
    rp.Deliver(fd, TProcessMessage("unknown"));
    // One set asked per message: the main frame's.
    EXPECT_EQ(asked, (std::vector<std::string>{"zrvbm_onJSONData", "unknown"}));
}

TEST_F(RenderHost, Mp3CallbackAnsweredOnceAndNotAfterNavigation) {
    auto b = rp.CreateBrowser(1, "https://vk.com/");
    std::vector<TJSValueList> calls;
    TJSValueRef self;
    // Keeps the this-value and the arguments of each call.
    auto cb = FakeValue::Function([&](const TJSValueRef& t, const TJSValueList& a) {
        self = t;
        calls.push_back(a);
        return FakeValue::Undefined();
    });
    auto& ctx = *b->mainFrame->context;
    // Anything but exactly a string and a function: false, nothing sent.
    EXPECT_FALSE(ctx.Call(msg::kWebMp3Info, {FakeValue::String("u")})->GetBoolValue());
    EXPECT_FALSE(ctx.Call(msg::kWebMp3Info, {FakeValue::String("u"), FakeValue::String("f")})
                     ->GetBoolValue());
    // Three arguments are refused, just like one or a non-function second argument, and no request
    // reaches the browser process.
    EXPECT_FALSE(ctx.Call(msg::kWebMp3Info, {FakeValue::String("u"), cb, cb})->GetBoolValue());
    EXPECT_EQ(rp.browserProcess.count(msg::kMp3Request), 0);

    // A string and a function are accepted. One request, carrying the address as its first string,
    // goes to the browser process.
    EXPECT_TRUE(
        ctx.Call(msg::kWebMp3Info, {FakeValue::String("http://h/a.mp3"), cb})->GetBoolValue());
    ASSERT_EQ(rp.browserProcess.count(msg::kMp3Request), 1);
    EXPECT_EQ(rp.browserProcess.last(msg::kMp3Request)->GetString(0), "http://h/a.mp3");

    // The two integers, 5000 and 4096, become the callback's two arguments, and the callback runs
    // with the context's global object as this.
    TProcessMessage done(msg::kMp3Done);
    done.SetInt(0, 5000);
    done.SetInt(1, 4096);
    rp.Deliver(b, done);
    rp.Deliver(b, done); // nothing pending any more
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].size(), 2u);
    EXPECT_EQ(calls[0][0]->GetIntValue(), 5000);
    EXPECT_EQ(calls[0][1]->GetIntValue(), 4096);
    EXPECT_EQ(self, ctx.global);

    ctx.Call(msg::kWebMp3Info, {FakeValue::String("http://h/b.mp3"), cb});
    // An error message calls the pending callback with a single 0.
    rp.Deliver(b, TProcessMessage(msg::kMp3Error));
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[1].size(), 1u);
    EXPECT_EQ(calls[1][0]->GetIntValue(), 0);

    ctx.Call(msg::kWebMp3Info, {FakeValue::String("http://h/c.mp3"), cb});
    // Navigation replaces the context, so the pending request is dropped and the later completion
    // reaches no callback: the count stays 2.
    rp.Navigate(b, b->mainFrame, "https://vk.com/other");
    rp.Deliver(b, done);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RenderHost, LoadEndStartsTheWatcherItNames) {
    auto b1 = rp.CreateBrowser(11, kFastDial);
    auto b2 = rp.CreateBrowser(12, kFastDial);
    // Announcing an already known browser again keeps the map at two entries.
    handler.OnBrowserCreated(b1); // known: kept
    EXPECT_EQ(handler.browserMap->size(), 2u);

    // The load-end message carries a browser identifier in its first integer; 12 is known and 99
    // is not.
    TProcessMessage le(msg::kLoadEnd);
    le.SetInt(0, 12);
    rp.Deliver(b1, le);
    le.SetInt(0, 99);
    rp.Deliver(b1, le);
    EXPECT_EQ(started,
              std::vector<int32_t>{11}); // the receiving browser, picked by the id in the message
    EXPECT_EQ(asked.size(), 2u);         // and both still reach the modules

    // Destroying a browser removes only its own entry.
    rp.DestroyBrowser(b2);
    EXPECT_EQ(handler.browserMap->findID(12), nullptr);
    EXPECT_NE(handler.browserMap->findID(11), nullptr);
}

} // namespace
} // namespace zrv
