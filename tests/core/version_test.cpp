// The version texts and the numeric comparison the updater relies on.
#include "core/version.h"

#include <gtest/gtest.h>

using namespace zrv;

// Per these expectations, a zero patch is left out of the caption, and a non-zero patch is added
// as " Patch N".
TEST(Version, Texts) {
    EXPECT_EQ(VersionToString(kZrvVersion), "2.1.0");
    EXPECT_EQ(VersionCaption(kZrvVersion), "2.1Beta");
    EXPECT_EQ(VersionCaption({2, 1, 3}), "2.1Beta Patch 3");
    EXPECT_EQ(VersionToString({10, 0, 12}), "10.0.12");
}

TEST(Version, CompareIsNumericAndOrdered) {
    struct Case {
        TZrvVersion a, b;
        int expect;
    } cases[] = {
        {{2, 1, 0}, {2, 0, 9}, 1},   {{2, 1, 0}, {2, 1, 0}, 0},  {{2, 1, 0}, {2, 10, 0}, -1},
        {{3, 0, 0}, {2, 99, 99}, 1}, {{2, 1, 0}, {2, 1, 1}, -1},
    };
    // Each case is also checked with its operands swapped, so the result must flip sign. {3,0,0}
    // beating {2,99,99} shows the major part decides first.
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersion(c.a, c.b), c.expect);
        EXPECT_EQ(CompareVersion(c.b, c.a), -c.expect);
    }
}
