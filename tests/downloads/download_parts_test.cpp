// The byte ranges of a segmented download: the split, the ranges asked for,
// what a part takes, and which state files describe a file we could finish.
#include "downloads/download_parts.h"

#include <gtest/gtest.h>

namespace zrv {
namespace {

// Ten bytes in three parts, all with the address "u".
TEST(DownloadParts, RangesStopAtTheLastByteAndPartsTakeOnlyTheirOwn) {
    auto p = TDownloadParts::Split(10, 3, "u");
    ASSERT_EQ(p.size(), 3u);
    // s = 3: 0-3, 4-7, 8-10 (the last end holds the total), asked as 8-9.
    EXPECT_EQ(p.Range(0), "0-3");
    EXPECT_EQ(p.Range(1), "4-7");
    // The asked range of the last part stops at byte 9, one before its EndOffset of 10.
    EXPECT_EQ(p.Range(2), "8-9");
    EXPECT_EQ(p[2].EndOffset, 10);
    EXPECT_EQ(p[1].URL, "u");
    // Part 2 owns only bytes 8 and 9, so of 100 bytes offered it takes 2.
    EXPECT_EQ(p.Fit(2, 100), 2u); // a server sending past the end gives nobody's bytes
    p.Record(2, 1);
    // Recording one byte moves the range's start from 8 to 9.
    EXPECT_EQ(p.Range(2), "9-9");
    EXPECT_EQ(p.Fit(2, 100), 1u);
    p.Record(0, 4);
    p.Record(1, 4);
    // Parts 0 and 1 are full at 4 bytes each; part 2 still lacks byte 9.
    EXPECT_FALSE(p.Complete());
    p.Record(2, 1);
    EXPECT_TRUE(p.Complete());
    // The total received is 4 + 4 + 2 = 10.
    EXPECT_EQ(p.Received(), 10);
    // A full part takes nothing.
    EXPECT_EQ(p.Fit(0, 5), 0u);

    // Fewer bytes than parts: the empty part needs nothing.
    auto tiny = TDownloadParts::Split(2, 3);
    // Split is called here without an address. Two bytes over three parts leave the last part with
    // none.
    EXPECT_EQ(tiny.Remaining(0) + tiny.Remaining(1) + tiny.Remaining(2), 2);
    EXPECT_EQ(tiny.Remaining(2), 0);
}

TEST(DownloadParts, StateFilesArePlausibleOnlyWhenThePartsCoverTheFile) {
    const std::string head = "[GLOBAL]\nContentLength=10\nPartCount=3\n";
    // Builds one PART section with the given offsets and count.
    auto part = [](int i, int start, int end, int count) {
        return "[PART_" + std::to_string(i) + "]\nStartOffset=" + std::to_string(start) +
               "\nEndOffset=" + std::to_string(end) + "\nDataCount=" + std::to_string(count) + "\n";
    };
    // Part 0 spans 0 to 3, which is four bytes, so a DataCount of 4 is accepted and 5 is refused.
    struct Case {
        const char* what;
        std::string text;
        bool plausible;
    } cases[] = {
        {"the split as written", head + part(0, 0, 3, 4) + part(1, 4, 7, 1) + part(2, 8, 10, 0),
         true},
        {"last end as the last byte", head + part(0, 0, 3, 0) + part(1, 4, 7, 0) + part(2, 8, 9, 2),
         true},
        {"one part for the whole file",
         "[GLOBAL]\nContentLength=10\nPartCount=1\n" + part(0, 0, 10, 7), true},
        {"a part section missing", head + part(0, 0, 3, 4) + part(2, 8, 10, 0), false},
        {"a gap between parts", head + part(0, 0, 3, 0) + part(1, 5, 7, 0) + part(2, 8, 10, 0),
         false},
        {"overlapping parts", head + part(0, 0, 4, 0) + part(1, 4, 7, 0) + part(2, 8, 10, 0),
         false},
        {"the last part short of the end",
         head + part(0, 0, 3, 0) + part(1, 4, 7, 0) + part(2, 8, 8, 0), false},
        {"parts out of order", head + part(0, 4, 7, 0) + part(1, 0, 3, 0) + part(2, 8, 10, 0),
         false},
        {"a count past its part", head + part(0, 0, 3, 5) + part(1, 4, 7, 0) + part(2, 8, 10, 0),
         false},
        {"a negative count", head + part(0, 0, 3, -1) + part(1, 4, 7, 0) + part(2, 8, 10, 0),
         false},
        {"a part past the end", head + part(0, 0, 3, 0) + part(1, 4, 12, 0) + part(2, 13, 14, 0),
         false},
        {"no length", "[GLOBAL]\nPartCount=1\n" + part(0, 0, 0, 0), false},
    };
    // Every text accepted as plausible must also give a non-empty part list through FromState.
    // Refused texts are only checked for the refusal.
    for (const auto& c : cases) {
        auto st = ParseDownloadState(c.text);
        EXPECT_EQ(st.has_value(), c.plausible) << c.what;
        if (st) {
            EXPECT_FALSE(TDownloadParts::FromState(*st).empty()) << c.what;
        }
    }
}

} // namespace
} // namespace zrv
