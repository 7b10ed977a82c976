// Page zoom per host: the steps, the label, which hosts count, and the file across runs.
#include "browser/zoom_store.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace zrv;

namespace {

// The steps seen here are 0.3, 0.5, about 0.667, 0.8, 0.9, 1.0, 1.1, 1.25 and 3.0; a step past
// either end returns the same level.
TEST(ZoomStore, StepsWalkTheScaleAndStopAtItsEnds) {
    struct Case {
        double from;
        int direction;
        double to;
    };
    for (const Case& c : {
             Case{1.0, 1, 1.1},
             Case{1.1, 1, 1.25},
             Case{1.0, -1, 0.9},
             Case{0.9, 1, 1.0},
             Case{3.0, 1, 3.0},
             Case{0.3, -1, 0.3},
             Case{1.17, 1, 1.25}, // a level between steps goes to the next one
             Case{1.17, -1, 1.1},
             Case{0.667, 1, 0.8}, // the rounding of a stored 67 % is still that step
             Case{0.667, -1, 0.5},
         }) {
        SCOPED_TRACE(testing::Message() << c.from << " by " << c.direction);
        // The tolerance allows for steps such as 0.667 that are not exact in a double.
        EXPECT_NEAR(c.to, TZoomStore::Step(c.from, c.direction), 1e-9);
    }
}

TEST(ZoomStore, LabelOnlyWhileZoomed) {
    // At 1.0 the label is empty; otherwise it is the level as a rounded percentage, so 0.67 gives
    // "67 %".
    EXPECT_EQ("", TZoomStore::Label(1.0));
    EXPECT_EQ("110 %", TZoomStore::Label(1.1));
    EXPECT_EQ("67 %", TZoomStore::Label(0.67));
    EXPECT_EQ("300 %", TZoomStore::Label(3.0));
}

TEST(ZoomStore, HostsOfWebPagesOnly) {
    // The host is lowercased and the port dropped; non-web schemes and text that is not an address
    // give an empty host.
    EXPECT_EQ("vk.com", TZoomStore::HostOf("https://vk.com/im?sel=1"));
    EXPECT_EQ("vk.com", TZoomStore::HostOf("http://VK.com:8080/"));
    EXPECT_EQ("", TZoomStore::HostOf("file:///home/u/a.html"));
    EXPECT_EQ("", TZoomStore::HostOf("about:blank"));
    EXPECT_EQ("", TZoomStore::HostOf("not an address"));
}

TEST(ZoomStore, LevelsSurviveARestartPerHost) {
    test::TempHome home;
    const std::string path = home.file("zoom.jso");
    {
        TZoomStore s(path);
        s.Set("vk.com", 1.25);
        s.Set("example.org", 0.8);
        s.Set("example.org", 1.0); // back to normal: forgotten
        s.Set("", 2.0);            // local pages are not remembered
        EXPECT_DOUBLE_EQ(1.25, s.Level("vk.com"));
    }
    TZoomStore again(path);
    EXPECT_DOUBLE_EQ(1.25, again.Level("vk.com"));
    EXPECT_DOUBLE_EQ(1.0, again.Level("example.org"));
    EXPECT_DOUBLE_EQ(1.0, again.Level(""));
    // An entry set back to 1.0 leaves no trace in the file, not just a default level.
    EXPECT_EQ(std::string::npos, test::ReadFile(path).find("example.org"));
}

TEST(ZoomStore, DamagedEntriesAreIgnored) {
    test::TempHome home;
    const std::string path = home.file("zoom.jso");
    // A string, a zero, a huge number and an array are each skipped, while the valid entry beside
    // them is still read.
    test::WriteFile(path, R"({"a.ru": 1.5, "b.ru": "big", "c.ru": 0, "d.ru": 1e300, "e.ru": [2]})");
    TZoomStore s(path);
    EXPECT_DOUBLE_EQ(1.5, s.Level("a.ru"));
    for (const char* host : {"b.ru", "c.ru", "d.ru", "e.ru"})
        EXPECT_DOUBLE_EQ(1.0, s.Level(host)) << host;

    test::WriteFile(path, "not json");
    // A file that is not JSON at all leaves every host at 1.0.
    EXPECT_DOUBLE_EQ(1.0, TZoomStore(path).Level("a.ru"));
}

} // namespace
