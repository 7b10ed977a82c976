// The update check against a local site: offered, not offered, broken answers, no answer.
#include "update/update_checker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

namespace {

// The checker with its two events counted.
struct Counted {
    test::TempHome home;
    TZrvUpdateChecker checker;
    int done = 0, error = 0;
    // The two events only bump counters; a test tells them apart by which count is 1.
    Counted() {
        checker.onCheckDone = [this](TZrvUpdateChecker*) { ++done; };
        checker.onCheckError = [this](TZrvUpdateChecker*) { ++error; };
    }
    // True once either event has fired; tests then run the loop a little longer to make sure no
    // second event follows.
    bool Finished() const { return done + error > 0; }
};

// A site that closes every connection after its answer, so that shutting the
// server down never waits for a connection the client keeps alive.
struct Site : test::LocalServer {
    Site() { server().set_keep_alive_max_count(1); }
};

} // namespace

// Each case gets its own site and checker. A broken, empty or non-UTF-8 body still ends in
// onCheckDone, with version 0.0.0, so nothing is offered; only HTTP error statuses end in
// onCheckError.
TEST(UpdateChecker, AnswersOfTheSite) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool done; // onCheckDone, else onCheckError
        const char* version;
        bool offered;
    } cases[] = {
        {"newer", 200, R"({"version":[2,2,0],"updateurl":"http://s/u.7z"})", true, "2.2.0", true},
        {"patch", 200, R"({"version":[2,1,1]})", true, "2.1.1", true},
        {"same", 200, R"({"version":[2,1,0]})", true, "2.1.0", false},
        {"older", 200, R"({"version":[2,0,9]})", true, "2.0.9", false},
        {"broken JSON", 200, R"({"version":[2,2,0)", true, "0.0.0", false},
        {"not UTF-8", 200, "{\"version\":[2,2,0],\"description\":\"\xcf\xf0\xe8\"}", true, "0.0.0",
         false},
        {"empty", 200, "", true, "0.0.0", false},
        {"404", 404, R"({"version":[2,2,0]})", false, "0.0.0", false},
        {"500", 500, "", false, "0.0.0", false},
    };
    for (const auto& c : cases) {
        Site srv;
        std::string query;
        std::string path;
        // The handler records the path and the v parameter, which UpdateCheckUrl fills with the
        // program version.
        srv.server().Get("/zorvi_lastversion.php",
                         [&](const httplib::Request& req, httplib::Response& res) {
                             path = req.path;
                             query = req.get_param_value("v");
                             res.status = c.status;
                             res.set_content(c.body, "application/json");
                         });
        srv.Start();
        Counted k;
        // A base with a trailing slash; the redirect test passes one without it.
        k.checker.Check(UpdateCheckUrl(srv.url("/")));
        ASSERT_TRUE(test::PumpUntil([&] { return k.Finished(); })) << c.what;
        test::PumpFor(50ms); // no second event follows
        EXPECT_EQ(query, "2.1.0") << c.what;
        EXPECT_EQ(k.done, c.done ? 1 : 0) << c.what;
        EXPECT_EQ(k.error, c.done ? 0 : 1) << c.what;
        EXPECT_EQ(VersionToString(k.checker.info.version), c.version) << c.what;
        // Offered means strictly newer than kZrvVersion: 2.1.1 is, while the same version 2.1.0 is
        // not.
        EXPECT_EQ(CompareVersion(k.checker.info.version, kZrvVersion) > 0, c.offered) << c.what;
    }
}

// The first answer is a 302 to /real; the checker follows it and takes the version and updateurl
// from the final answer.
TEST(UpdateChecker, FollowsARedirectToTheAnswer) {
    Site srv;
    srv.server().Get("/zorvi_lastversion.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/real", 302);
        res.set_content("<html>moved</html>", "text/html");
    });
    srv.server().Get("/real", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version":[3,0,0],"updateurl":"http://s/u.7z"})", "application/json");
    });
    srv.Start();
    Counted k;
    k.checker.Check(UpdateCheckUrl(srv.url("")));
    ASSERT_TRUE(test::PumpUntil([&] { return k.Finished(); }));
    EXPECT_EQ(k.done, 1);
    EXPECT_EQ(VersionToString(k.checker.info.version), "3.0.0");
    EXPECT_EQ(k.checker.info.updateurl, "http://s/u.7z");
}

// A preloaded 9.0.0 is in info; a refused connection still ends in exactly one onCheckError, and
// afterwards the checker no longer runs.
TEST(UpdateChecker, NoServerEndsInTheErrorEvent) {
    Counted k;
    k.checker.info.LoadJSON(R"({"version":[9,0,0]})");
    k.checker.Check(UpdateCheckUrl("http://127.0.0.1:" + std::to_string(test::ClosedPort())));
    ASSERT_TRUE(test::PumpUntil([&] { return k.Finished(); }));
    test::PumpFor(50ms);
    EXPECT_EQ(k.done, 0);
    EXPECT_EQ(k.error, 1);
    EXPECT_FALSE(k.checker.Running());
}

// The handler holds the answer for up to ten seconds unless released; with timeoutSec at 1, the
// error event must come well within four seconds.
TEST(UpdateChecker, SiteThatNeverAnswersTimesOut) {
    std::atomic<bool> release{false};
    Site srv;
    srv.server().Get("/zorvi_lastversion.php",
                     [&](const httplib::Request&, httplib::Response& res) {
                         auto end = std::chrono::steady_clock::now() + 10s;
                         while (!release && std::chrono::steady_clock::now() < end)
                             std::this_thread::sleep_for(10ms);
                         res.set_content(R"({"version":[9,0,0]})", "application/json");
                     });
    srv.Start();
    Counted k;
    k.checker.timeoutSec = 1;
    auto start = std::chrono::steady_clock::now();
    k.checker.Check(UpdateCheckUrl(srv.url("")));
    bool finished = test::PumpUntil([&] { return k.Finished(); }, 5s);
    // Lets the server thread return, so the site can shut down at the end of the test.
    release = true;
    ASSERT_TRUE(finished);
    EXPECT_EQ(k.error, 1);
    EXPECT_EQ(k.done, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

// Stop during a slow request silences it: no event follows, even after the server answers.
TEST(UpdateChecker, StopSilencesTheCheckAndANewCheckWorks) {
    std::atomic<bool> release{false};
    Site srv;
    srv.server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (!release && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(10ms);
        res.set_content(R"({"version":[9,0,0]})", "application/json");
    });
    srv.server().Get("/zorvi_lastversion.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version":[2,2,0]})", "application/json");
    });
    srv.Start();
    Counted k;
    k.checker.Check(srv.url("/slow"));
    test::PumpFor(100ms);
    EXPECT_TRUE(k.checker.Running());
    k.checker.Stop();
    release = true;
    test::PumpFor(200ms);
    EXPECT_FALSE(k.Finished());

    // A check started while another runs replaces it: one event, for the new one.
    release = false;
    // The second Check replaces the slow one, so only the quick answer's single onCheckDone is
    // seen, with version 2.2.0.
    k.checker.Check(srv.url("/slow"));
    k.checker.Check(UpdateCheckUrl(srv.url("")));
    ASSERT_TRUE(test::PumpUntil([&] { return k.Finished(); }));
    release = true;
    test::PumpFor(100ms);
    EXPECT_EQ(k.done, 1);
    EXPECT_EQ(k.error, 0);
    EXPECT_EQ(VersionToString(k.checker.info.version), "2.2.0");
}

// The check page and ?v= are appended to the base, whether or not it ends in a slash; without a
// version argument the version is 2.1.0.
TEST(UpdateChecker, CheckUrlCarriesTheProgramVersion) {
    EXPECT_EQ(UpdateCheckUrl("http://zorvi.ru"), "http://zorvi.ru/zorvi_lastversion.php?v=2.1.0");
    EXPECT_EQ(UpdateCheckUrl("http://zorvi.ru/", {3, 0, 12}),
              "http://zorvi.ru/zorvi_lastversion.php?v=3.0.12");
}
