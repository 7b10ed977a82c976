// The cookie adapter on the fake cookie store: domain filter, header text, end event.
#include "bridge/cookie_adapter.h"

#include <gtest/gtest.h>

#include "support/fake_engine.h"
#include "support/test_support.h"

namespace zrv {
namespace {

// A fake cookie store feeds the adapter under test, and the end callback counts finished loads in
// ends.
class Cookies : public ::testing::Test {
protected:
    test::TempHome home;
    fake::FakeCookieManager store;
    // Built from store, so it has to be declared after it: members are initialised in declaration
    // order.
    TCookieAdapter adapter{store};
    int ends = 0;
    void SetUp() override {
        adapter.onLoadFromCEFEnd = [this](TCookieAdapter*) { ++ends; };
    }
    // Loads finish asynchronously. This pumps the event loop until one more end arrives, for at
    // most two seconds, and returns false if the load never ended.
    bool Load(const std::string& domain) {
        int before = ends;
        adapter.LoadFromCEF(domain);
        return test::PumpUntil([&] { return ends > before; }, std::chrono::seconds(2));
    }
};

// Only cookies whose domain is exactly ".vk.com" are kept. Host-only "vk.com", ".login.vk.com" and
// ".other.com" are left out. Kept cookies join as "name=value" with "; " in store order.
TEST_F(Cookies, DomainCookiesOnlyJoinedInVisitOrder) {
    store.cookies = {{"a", "1", ".vk.com", "/"},
                     {"h", "x", "vk.com", "/"},
                     {"s", "y", ".login.vk.com", "/"},
                     {"b", "2", ".vk.com", "/"},
                     {"o", "z", ".other.com", "/"}};
    ASSERT_TRUE(Load(".vk.com")); // the last cookie is another domain's and still ends the load
    EXPECT_EQ(adapter.GetAsString(), "a=1; b=2");
    // A second load replaces the first rather than adding to it, so the count stays 2.
    ASSERT_TRUE(Load(".vk.com"));
    EXPECT_EQ(adapter.count(), 2);
    ASSERT_NE(adapter.GetByName("b"), nullptr);
    EXPECT_EQ(adapter.GetByName("b")->value, "2");
    EXPECT_EQ(adapter.GetByName("h"), nullptr);
    // Index 2 is one past the two kept cookies, so the result is nullptr.
    EXPECT_EQ(adapter.GetByIndex(2), nullptr);
}

// The cookies the engine itself would send to an address: domain and path
// match, Secure ones over https only.
TEST_F(Cookies, ForAnAddressOnlyWhatTheEngineWouldSend) {
    // Secure is set after construction; the brace form fills only name, value, domain and path.
    TCookie secure{"sid", "S", ".vk.com", "/"};
    secure.secure = true;
    store.cookies = {{"a", "1", ".vk.com", "/"},      secure,
                     {"h", "x", "vk.com", "/"},       {"login", "l", "login.vk.com", "/"},
                     {"p", "q", ".vk.com", "/audio"}, {"o", "z", ".other.com", "/"},
                     {"e", "v", ".evilvk.com", "/"}};
    // The "vk.com" host-only cookie goes to vk.com alone, while ".vk.com" also reaches sub-hosts.
    // Path "/audio" matches "/audio" and "/audio/...", but not "/audios". Look-alike hosts, the
    // user-info form, non-web schemes and text with no scheme get nothing, yet each of these loads
    // still ends.
    struct Case {
        const char* url;
        const char* header;
    } cases[] = {
        {"https://vk.com/", "a=1; sid=S; h=x"},
        {"http://vk.com/", "a=1; h=x"}, // Secure never on http
        {"https://vk.com/audio", "a=1; sid=S; h=x; p=q"},
        {"https://vk.com/audio/x?y", "a=1; sid=S; h=x; p=q"},
        {"https://vk.com/audios", "a=1; sid=S; h=x"},
        {"https://m.vk.com/", "a=1; sid=S"}, // domain cookies reach sub-hosts, host-only do not
        {"https://vk.com.evil.example/", ""},
        {"https://vk.com@evil.example/", ""},
        {"https://evilvk.com/", "e=v"},
        {"ftp://vk.com/", ""},
        {"vk.com", ""},
    };
    for (const Case& c : cases) {
        int before = ends;
        adapter.LoadForUrl(c.url);
        ASSERT_TRUE(test::PumpUntil([&] { return ends > before; }, std::chrono::seconds(2)));
        EXPECT_EQ(adapter.GetAsString(), c.header) << c.url;
    }
}

TEST_F(Cookies, EmptyStoreStillEnds) {
    ASSERT_TRUE(Load(".vk.com"));
    EXPECT_EQ(adapter.GetAsString(), "");
    // Exactly one end event, even with no cookies at all.
    EXPECT_EQ(ends, 1);
}

// Two loads started back to back: only the later one ends, once, and its result is the one kept.
TEST_F(Cookies, NewerLoadReplacesAnUnfinishedOne) {
    store.cookies = {{"a", "1", ".vk.com", "/"}, {"c", "3", ".x.ru", "/"}};
    adapter.LoadFromCEF(".vk.com");
    adapter.LoadFromCEF(".x.ru");
    // A fixed pump time rather than PumpUntil, so that a second end, had one come, would be seen.
    test::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(adapter.GetAsString(), "c=3");
}

// The adapter is destroyed while its load is still pending. The pump afterwards must not reach its
// callback.
TEST_F(Cookies, DestroyedAdapterIsNotCalled) {
    store.cookies = {{"a", "1", ".vk.com", "/"}};
    int late = 0;
    {
        TCookieAdapter gone(store);
        gone.onLoadFromCEFEnd = [&](TCookieAdapter*) { ++late; };
        gone.LoadFromCEF(".vk.com");
    }
    test::PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(late, 0);
}

} // namespace
} // namespace zrv
