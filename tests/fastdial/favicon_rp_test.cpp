// The favicon watcher on the fake engine's DOM.
#include "fastdial/favicon_rp.h"

#include <gtest/gtest.h>

#include "bridge/message_names.h"
#include "bridge/rp_handler.h"
#include "support/fake_engine.h"
#include "support/test_support.h"

namespace zrv {
namespace {

using fake::MakeLink;

class FaviconWatcher : public ::testing::Test {
protected:
    test::TempHome home;
    // No page sites and a factory, so each browser the handler sees gets a TZrvFaviconRP watcher.
    TZrvRPHandler handler{TPageSites{}, {}, [] { return std::make_unique<TZrvFaviconRP>(); }};
    fake::FakeRenderProcess rp{handler};
    // Browser 5 on a page with a port; the reports below still give only 'vk.com' as the host.
    std::shared_ptr<fake::FakeBrowser> b = rp.CreateBrowser(5, "https://vk.com:8443/feed");
    std::shared_ptr<fake::FakeNode> head;

    void SetUp() override {
        head = std::make_shared<fake::FakeNode>("HEAD", true);
        head->baseUrl = "https://vk.com:8443/feed";
        b->mainFrame->document->head = head;
    }
    void LoadEnd() {
        TProcessMessage m(msg::kLoadEnd);
        // The first integer is the browser id, 5 here; a different id reaches no watcher, as the
        // last test shows.
        m.SetInt(0, 5);
        rp.Deliver(b, m);
    }
    // The reports so far, "null" for a null icon.
    std::vector<std::string> Reports() {
        // Only favicon messages are kept; each must carry three arguments: scheme, host, and the
        // href or a null.
        std::vector<std::string> out;
        for (const auto& m : rp.browserProcess.received) {
            if (m.GetName() != msg::kFavicon) continue;
            EXPECT_EQ(m.GetSize(), 3u);
            EXPECT_EQ(m.GetString(0), "https");
            EXPECT_EQ(m.GetString(1), "vk.com");
            out.push_back(m.GetType(2) == TMsgType::Null ? "null" : m.GetString(2));
        }
        return out;
    }
};

TEST_F(FaviconWatcher, FirstIconLinkOfTheHead) {
    head->Append(std::make_shared<fake::FakeNode>("#text", false));
    head->Append(MakeLink("stylesheet", "/a.css"));
    head->Append(MakeLink("icon", "/no-extension"));      // skipped in the walk
    head->Append(MakeLink("apple-touch-icon", "/t.png")); // another kind of icon
    head->Append(MakeLink("icon shortcut", "/x.ico"));    // not exactly the words
    head->Append(MakeLink("SHORTCUT ICON", "/FAV.ICO"));
    head->Append(MakeLink("icon", "/second.png"));
    LoadEnd();
    // Just one report: the walk stops at the first matching link, so '/second.png' is never sent.
    EXPECT_EQ(Reports(), std::vector<std::string>{"/FAV.ICO"});
}

TEST_F(FaviconWatcher, NoHeadOrNoLinkGivesNull) {
    LoadEnd();
    // Without a head the second walk reports null as well.
    b->mainFrame->document->head = nullptr;
    LoadEnd();
    EXPECT_EQ(Reports(), (std::vector<std::string>{"null", "null"}));
}

TEST_F(FaviconWatcher, FollowsLaterChanges) {
    auto link = head->Append(MakeLink("icon", "/a.ico"));
    LoadEnd();
    // Each change below is reported as it happens, with no new LoadEnd.
    link->SetAttribute("href", "data:image/png;base64,AAAA"); // no test on a changed href
    // Removing the reported link sends null.
    head->Remove(link);
    auto added = head->Append(MakeLink("Icon", "/b.gif"));
    head->Append(MakeLink("icon", "/plain"));       // inserted without a picture name
    head->Append(MakeLink("stylesheet", "/s.css")); // ignored
    // A later href change on the added link is reported too, ending the sequence with '/c.png'.
    added->SetAttribute("href", "/c.png");
    EXPECT_EQ(Reports(), (std::vector<std::string>{"/a.ico", "data:image/png;base64,AAAA", "null",
                                                   "/b.gif", "null", "/c.png"}));
}

TEST_F(FaviconWatcher, ListenerFailuresStillReportAndOldWalksFallSilent) {
    auto link = MakeLink("icon", "/a.ico");
    link->failListeners = true;
    // Its listeners fail, yet the link's href is still reported on load.
    head->Append(link);
    LoadEnd();
    EXPECT_EQ(Reports(), std::vector<std::string>{"/a.ico"});

    rp.browserProcess.received.clear();
    auto link2 =
        head->Append(MakeLink("icon", "/n.ico")); // reported by the first walk's head listener
    LoadEnd();                                    // a new walk finds the first link again
    link2->SetAttribute("href", "/m.ico");        // only the old walk watched this one
    // The walk from the second LoadEnd reports '/a.ico' again, while the href change on link2 is
    // not reported.
    EXPECT_EQ(Reports(), (std::vector<std::string>{"/n.ico", "/a.ico"}));
}

TEST_F(FaviconWatcher, UnknownIdentifierStartsNothing) {
    head->Append(MakeLink("icon", "/a.ico"));
    TProcessMessage m(msg::kLoadEnd);
    // No browser has id 6, so this load end starts no walk.
    m.SetInt(0, 6);
    rp.Deliver(b, m);
    EXPECT_TRUE(Reports().empty());
}

} // namespace
} // namespace zrv
