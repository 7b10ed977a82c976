// Clearing the cache with the real engine: what websites stored is gone at the next start, the
// login cookie is not.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "platform/webkit/webkit_support.h"

namespace zrv {
namespace {

using namespace std::chrono_literals;

// The page tells through its title what the browser kept of it: the value
// it put into local storage on its first visit, and whether the cookie came back.
const char* const kPage = R"(<!DOCTYPE html><html><head><meta charset='utf-8'><script>
var kept = localStorage.getItem('k');
if (kept === null) localStorage.setItem('k', 'stored');
document.title = 'storage=' + kept + ' cookie=' + (document.cookie.indexOf('login=1') >= 0);
</script></head><body></body></html>)";

TEST(ClearData, CacheAndStorageGoAtTheNextStartTheCookieStays) {
    if (!test::InitGtk()) GTEST_SKIP() << "no display";
    test::TempHome home;
    test::LocalServer srv;
    std::atomic<int> hits{0};
    srv.server().set_keep_alive_max_count(1);
    srv.server().Get("/page", [&](const httplib::Request&, httplib::Response& r) {
        // The login cookie comes once; later answers only find it or not.
        if (++hits == 1) r.set_header("Set-Cookie", "login=1; Max-Age=3600; Path=/");
        r.set_header("Cache-Control", "max-age=3600");
        r.set_content(kPage, "text/html; charset=utf-8");
    });
    srv.Start();
    const std::string cache = home.file("cache");
    // One run of the program: an engine on the cache folder, one visit.
    auto visit = [&] {
        test::WebKitHarness wk(cache);
        EXPECT_EQ(wk.Load(srv.url("/page")), 200);
        test::PumpUntil([&] { return wk.view->GetTitle().rfind("storage=", 0) == 0; }, 10s);
        const std::string title = wk.view->GetTitle();
        // Time for the engine to put the page and the storage on disk.
        test::PumpFor(1500ms);
        return title;
    };

    EXPECT_EQ(visit(), "storage=null cookie=true");
    ASSERT_EQ(hits, 1);
    // A restart keeps all of it: the page comes from the cache.
    EXPECT_EQ(visit(), "storage=stored cookie=true");
    ASSERT_EQ(hits, 1) << "the engine's disk cache is not kept between runs";

    test::WriteFile(cache + "/" + kClearDataAtStart, "\n");
    EXPECT_EQ(visit(), "storage=null cookie=true");
    EXPECT_EQ(hits, 2) << "the page came from a cache that should be empty";
    EXPECT_FALSE(std::filesystem::exists(cache + "/" + kClearDataAtStart));
    // The clearing happens once.
    EXPECT_EQ(visit(), "storage=stored cookie=true");
    EXPECT_EQ(hits, 2);
}

} // namespace
} // namespace zrv
