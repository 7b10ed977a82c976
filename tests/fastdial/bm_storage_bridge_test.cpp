// The fast-dial bridge: the browser side against the store, the page module
// against the fake engine, and both together.
#include <gtest/gtest.h>

#include "bridge/message_names.h"
#include "bridge/rp_handler.h"
#include "fastdial/bm_storage_bp.h"
#include "fastdial/bm_storage_js.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using fake::PageMessage;
using S = std::string;

const std::string kPage = "file:///opt/zorvi/data/fastdial/fastdial.html";

// Member order matters here: bp gets pointers to view and store, so those two are declared first,
// and bp, being declared last, is destroyed first and unhooks before the store goes away.
class FastDialBridge : public ::testing::Test {
protected:
    test::TempHome home;
    TBMStorage store{home.file("bookmarks.jso")};
    fake::FakeView view;
    std::unique_ptr<TBMStorageBP> bp = std::make_unique<TBMStorageBP>(&view, &store, kPage);
    // The two adds run with bp already hooked, so they may notify the page; clearing view.sent
    // afterwards lets each test count only its own traffic. A ends up at index 0 with a favicon, B
    // at index 1 without one.
    void SetUp() override {
        store.clear();
        store.add({"A", "http://a/", "http://a/a.ico"});
        store.add({"B", "http://b/", ""});
        view.sent.clear();
    }
    // This returns putMessage's result, which says whether the bridge knows the name, not whether
    // anything changed. kBmAdd from another origin still returns true while leaving the store
    // alone, and an unknown name returns false.
    bool Put(const std::string& name, std::vector<TMsgValue> args = {}) {
        return bp->putMessage(PageMessage(kPage, name, std::move(args)));
    }
};

// Edits that arrive from the page are not sent back to it, but direct store edits are. After C is
// added and index 0 (A) is deleted, the store holds B and C. Adding D and deleting index 0 then
// removes B and sends kBmOnDelete with the int 0.
TEST_F(FastDialBridge, PageChangesDoNotEchoStarChangesDo) {
    EXPECT_TRUE(Put(msg::kBmAdd, {S("http://c/"), S("C")}));
    ASSERT_EQ(store.count(), 3);
    EXPECT_EQ(store.getItem(2), (TBookmark{"C", "http://c/", ""}));
    EXPECT_TRUE(Put(msg::kBmDelete, {int32_t(0)}));
    EXPECT_EQ(store.count(), 2);
    EXPECT_TRUE(view.sent.empty());

    store.add({"D", "http://d/", ""});
    store.Delete(0);
    ASSERT_EQ(view.sent.size(), 2u);
    EXPECT_EQ(view.sent[0].GetName(), msg::kBmOnAdd);
    EXPECT_EQ(view.sent[0].GetString(0), "http://d/");
    EXPECT_EQ(view.sent[0].GetString(1), "D");
    EXPECT_EQ(view.sent[1].GetName(), msg::kBmOnDelete);
    EXPECT_EQ(view.sent[1].GetType(0), TMsgType::Int);
    EXPECT_EQ(view.sent[1].GetInt(0), 0);

    // Destroying the bridge must detach it from the store, or the later add would still reach the
    // view.
    bp.reset(); // unhooked: the store no longer reaches the page
    store.add({"E", "http://e/", ""});
    EXPECT_EQ(view.sent.size(), 2u);
}

TEST_F(FastDialBridge, AnswersMovesModifiesAndOpens) {
    EXPECT_TRUE(Put(msg::kBmGetBackground));
    ASSERT_EQ(view.sent.size(), 1u);
    // "#aaffaa" is the background answered before setBackground has ever been called.
    EXPECT_EQ(view.sent[0].GetString(0), "#aaffaa");
    bp->setBackground("rgb(153,153,153)");
    Put(msg::kBmGetBackground);
    EXPECT_EQ(view.last(msg::kBmSetBackground)->GetString(0), "rgb(153,153,153)");

    Put(msg::kBmShowAll);
    EXPECT_EQ(view.last(msg::kBmOnJSONData)->GetString(0), store.getAJAX());

    // Modify takes an index, a URL and a title, and rebuilds the item with an empty favicon.
    // Move(0,1) then puts A2 at index 1. With two items, target 9 and index -1 are out of range
    // and are ignored.
    Put(msg::kBmModify, {int32_t(0), S("http://a/"), S("A2")});
    EXPECT_EQ(store.getItem(0), (TBookmark{"A2", "http://a/", ""})); // favicon emptied
    Put(msg::kBmMove, {int32_t(0), int32_t(1)});
    EXPECT_EQ(store.getItem(1).title, "A2");
    Put(msg::kBmMove, {int32_t(0), int32_t(9)}); // rejected positions change nothing
    Put(msg::kBmDelete, {int32_t(-1)});
    EXPECT_EQ(store.count(), 2);

    std::string opened;
    bp->onOpenUrl = [&](TBMStorageBP*, const std::string& u) { opened = u; };
    Put(msg::kBmOpenUrl, {S("http://o/")});
    EXPECT_EQ(opened, "http://o/");
    // A name outside the bookmark set is declined, so the caller can pass it on to another
    // handler.
    EXPECT_FALSE(Put("zrvpc_NewTrack", {S("a"), S("t")}));
}

TEST_F(FastDialBridge, OtherPagesCannotTouchTheBookmarks) {
    for (const std::string origin :
         {"https://vk.com", "http://127.0.0.1:8000", "file:///tmp/evil.html", ""}) {
        EXPECT_TRUE(bp->putMessage(PageMessage(origin, msg::kBmAdd, {S("http://x/"), S("X")})));
        bp->putMessage(PageMessage(origin, msg::kBmDelete, {int32_t(0)}));
        bp->putMessage(PageMessage(origin, msg::kBmShowAll));
    }
    EXPECT_EQ(store.count(), 2);
    EXPECT_TRUE(view.sent.empty());
}

TEST_F(FastDialBridge, FaviconsReachEveryBookmarkOfTheUrl) {
    store.add({"A again", "http://a/", ""});
    view.sent.clear();
    for (int i = 0; i < store.count(); ++i)
        if (store.getItem(i).url == "http://a/") bp->setFavicon(i, "http://a/new.png");
    EXPECT_EQ(store.getItem(0).favicon, "http://a/new.png");
    EXPECT_EQ(store.getItem(2).favicon, "http://a/new.png");
    ASSERT_EQ(view.count(msg::kBmOnFaviconUrl), 2);
    EXPECT_EQ(view.sent[1].GetInt(0), 2);
    EXPECT_EQ(view.sent[1].GetString(1), "http://a/new.png");
}

// On the render side, the factory makes a TBMStorageJS for each browser and context. It puts the
// bookmark functions on the page's global object and sends their calls to the browser process with
// the page's origin.
TEST(BookmarkModule, FunctionsAndCallbacksInThePage) {
    test::TempHome home;
    TZrvRPHandler handler(TPageSites{TVKSite{"vk.com"}, kPage},
                          [](const TRenderBrowserRef& b, const TJSContextRef& c) {
                              return std::make_unique<TBMStorageJS>(b, c);
                          });
    fake::FakeRenderProcess rp(handler);
    auto b = rp.CreateBrowser(3, kPage);
    auto& ctx = *b->mainFrame->context;
    for (const char* f : {msg::kBmShowAll, msg::kBmGetBackground, msg::kBmAdd, msg::kBmDelete,
                          msg::kBmMove, msg::kBmModify, msg::kBmOpenUrl})
        EXPECT_TRUE(ctx.global->GetValue(f)->IsFunction()) << f;

    ctx.Call(msg::kBmAdd, {fake::FakeValue::String("http://z/"), fake::FakeValue::String("Z")});
    ASSERT_EQ(rp.browserProcess.count(msg::kBmAdd), 1);
    EXPECT_EQ(rp.browserProcess.last(msg::kBmAdd)->GetOrigin(), kPage);

    auto& data = ctx.Record(msg::kBmOnJSONData);
    auto& del = ctx.Record(msg::kBmOnDelete);
    TProcessMessage m(msg::kBmOnJSONData);
    m.SetString(0, "[]");
    rp.Deliver(b, m);
    TProcessMessage d(msg::kBmOnDelete);
    d.SetInt(0, 4);
    rp.Deliver(b, d);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0][0]->GetStringValue(), "[]");
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0][0]->GetIntValue(), 4);

    // A sub-frame has its own functions, but callbacks go to the main frame.
    auto sub = rp.AddSubFrame(b, kPage);
    auto& subData = sub->context->Record(msg::kBmOnJSONData);
    // Delivering the same message again adds a second record in the main frame and none in the
    // sub-frame.
    rp.Deliver(b, m);
    EXPECT_EQ(data.size(), 2u);
    EXPECT_TRUE(subData.empty());
}

} // namespace
} // namespace zrv
