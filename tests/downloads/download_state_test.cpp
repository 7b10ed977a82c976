// The state file of a paused download: its exact layout, the split, reading back.
#include "downloads/download_state.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace zrv {
namespace {

// A three-part state for a 5,000,000,000-byte file. Its part URLs differ from the global Url.
TDownloadState Sample() {
    TDownloadState st;
    st.Url = "http://127.0.0.1:8080/a b.mp3?x=1&y=2";
    // The length goes through split, format and parse, so each of them must use 64-bit values.
    st.ContentLength = 5'000'000'000; // above 32 bits
    st.PartCount = 3;
    // The split is 0-1666666666, 1666666667-3333333333 and 3333333334-5000000000. Each start is
    // one past the previous end, and the last end equals the length.
    st.Parts = SplitParts(st.ContentLength, 3);
    st.Parts[0].DataCount = 10;
    st.Parts[1].DataCount = 0;
    st.Parts[2].DataCount = 1'666'666'666;
    for (auto& p : st.Parts)
        p.URL = "http://127.0.0.1:8080/real.mp3";
    return st;
}

TEST(DownloadState, WritesSectionsAndKeysInOrder) {
    // The keys come in a fixed order, with a blank line between sections and none after the last.
    // The Url, with its space and "&", is written as given.
    EXPECT_EQ(FormatDownloadState(Sample()), "[GLOBAL]\n"
                                             "Url=http://127.0.0.1:8080/a b.mp3?x=1&y=2\n"
                                             "ContentLength=5000000000\n"
                                             "PartCount=3\n"
                                             "\n"
                                             "[PART_0]\n"
                                             "StartOffset=0\n"
                                             "EndOffset=1666666666\n"
                                             "DataCount=10\n"
                                             "URL=http://127.0.0.1:8080/real.mp3\n"
                                             "\n"
                                             "[PART_1]\n"
                                             "StartOffset=1666666667\n"
                                             "EndOffset=3333333333\n"
                                             "DataCount=0\n"
                                             "URL=http://127.0.0.1:8080/real.mp3\n"
                                             "\n"
                                             "[PART_2]\n"
                                             "StartOffset=3333333334\n"
                                             "EndOffset=5000000000\n"
                                             "DataCount=1666666666\n"
                                             "URL=http://127.0.0.1:8080/real.mp3\n");
}

TEST(DownloadState, RewriteReplacesOldPartsAndKeepsForeignSections) {
    // Old text holding a stray part, a foreign section, and an old GLOBAL placed after them.
    std::string old = "[PART_7]\nStartOffset=1\n\n[Other]\nKey=value\n\n[GLOBAL]\nUrl=old\n";
    std::string text = FormatDownloadState(Sample(), old);
    // Old PART sections and old GLOBAL values are dropped, while the foreign section survives
    // whole.
    EXPECT_EQ(text.find("PART_7"), std::string::npos);
    EXPECT_EQ(text.find("old"), std::string::npos);
    EXPECT_NE(text.find("[Other]\nKey=value\n"), std::string::npos);
    // GLOBAL comes back before the parts.
    EXPECT_LT(text.find("[GLOBAL]"), text.find("[PART_0]"));
}

TEST(DownloadState, RoundTripsThroughAFile) {
    test::TempHome home;
    std::string path = home.file("x.mp3.state");
    // Writes the sample, then reads it back; every field of every part must match.
    ASSERT_TRUE(WriteDownloadStateFile(path, Sample()));
    auto st = ReadDownloadStateFile(path);
    ASSERT_TRUE(st.has_value());
    TDownloadState want = Sample();
    EXPECT_EQ(st->Url, want.Url);
    EXPECT_EQ(st->ContentLength, want.ContentLength);
    ASSERT_EQ(st->Parts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(st->Parts[i].StartOffset, want.Parts[i].StartOffset);
        EXPECT_EQ(st->Parts[i].EndOffset, want.Parts[i].EndOffset);
        EXPECT_EQ(st->Parts[i].DataCount, want.Parts[i].DataCount);
        EXPECT_EQ(st->Parts[i].URL, want.Parts[i].URL);
    }
    // The received total sums the DataCounts: 10 + 0 + 1666666666.
    EXPECT_EQ(st->received(), 10 + 1'666'666'666);
}

TEST(DownloadState, ReadsWithDefaultsAndEightDigitIndexes) {
    // No PartCount: one part; PART_000000001 names part 1 only by its first
    // eight digits (00000000), so it describes part 0.
    auto st = ParseDownloadState("[GLOBAL]\nContentLength=100\n\n[PART_000000001]\n"
                                 "StartOffset=0\nEndOffset=100\nDataCount=40\n");
    ASSERT_TRUE(st.has_value());
    // Missing keys take defaults: an empty Url, one part, and an empty part URL.
    EXPECT_EQ(st->Url, "");
    EXPECT_EQ(st->PartCount, 1);
    EXPECT_EQ(st->Parts[0].DataCount, 40);
    EXPECT_EQ(st->Parts[0].URL, "");
    EXPECT_EQ(st->received(), 40);
}

TEST(DownloadState, RefusesWhatWeCouldNotHaveWritten) {
    // A refusal yields no value at all, never a state filled with defaults.
    for (const char* text : {
             "not an ini file",
             "[GLOBAL]\nPartCount=3\n",                                          // no length
             "[GLOBAL]\nContentLength=-5\n",                                     // negative
             "[GLOBAL]\nContentLength=10\nPartCount=100000000\n",                // absurd count
             "[GLOBAL]\nContentLength=10\n[PART_0]\nEndOffset=20\n",             // past the end
             "[GLOBAL]\nContentLength=10\n[PART_0]\nEndOffset=4\nDataCount=9\n", // past the part
             "[GLOBAL]\nContentLength=10\n[PART_0]\nStartOffset=-1\n",
         })
        EXPECT_FALSE(ParseDownloadState(text).has_value()) << text;
}

TEST(DownloadState, SplitCoversEveryByteOnce) {
    // The lengths fall below, at and above the part count, odd and even, plus one large length.
    for (int64_t len : {1, 2, 3, 4, 5, 7, 1000, 1'000'001}) {
        auto parts = SplitParts(len, 3);
        std::vector<int> seen(static_cast<size_t>(len), 0);
        for (const auto& p : parts)
            for (int64_t b = p.StartOffset; b <= std::min(p.EndOffset, len - 1); ++b)
                if (b >= 0 && b < len) ++seen[static_cast<size_t>(b)];
        for (int64_t b = 0; b < len; ++b)
            ASSERT_EQ(seen[b], 1) << "length " << len << " byte " << b;
        EXPECT_EQ(parts.back().EndOffset, len);
    }
}

} // namespace
} // namespace zrv
