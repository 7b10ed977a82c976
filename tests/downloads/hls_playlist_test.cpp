// HLS playlists and the transport-stream demuxer: what they read and what they refuse.
#include "downloads/hls_playlist.h"
#include "downloads/ts_demuxer.h"

#include <gtest/gtest.h>

#include "downloads/hls_fixture.h"

namespace zrv {
namespace {

// Each case pairs a buffer with the answer LooksLikeHlsPlaylist must give. Together they fix that
// the tag must open the buffer exactly. The tag still counts with a CRLF ending, with no line
// ending at all, or after one accepted leading byte prefix. A longer tag, a leading space, another
// format's header and an empty buffer are all refused.
TEST(HlsPlaylist, RecognisesPlaylistsByTheirFirstLine) {
    struct Case {
        std::string text;
        bool playlist;
    } cases[] = {
        {"#EXTM3U\n#EXTINF:1,\na.ts\n", true},
        {"#EXTM3U\r\n", true},
        {"\xEF\xBB\xBF#EXTM3U\n", true},
        {"#EXTM3U", true},
        {"#EXTM3U8\n", false},
        {" #EXTM3U\n", false},
        {"ID3\x04", false},
        {"", false},
    };
    // The length comes from size(), not from a terminator. The text follows each failure so the
    // failing case is named in the output.
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeHlsPlaylist(c.text.data(), c.text.size()), c.playlist) << c.text;
}

// The first line ends in CRLF and the rest in LF, so both line endings have to work within one
// playlist.
TEST(HlsPlaylist, MediaPlaylistSegmentsKeysAndSequence) {
    const std::string text = "#EXTM3U\r\n"
                             "#EXT-X-TARGETDURATION:4\n"
                             "#EXT-X-MEDIA-SEQUENCE:41\n"
                             "#EXTINF:4.5,\n"
                             "seg0.ts?sig=a,b\n"
                             "#EXT-X-KEY:METHOD=AES-128,URI=\"/keys/k1?x=1,y=2\",IV=0x0A0B\n"
                             "#EXTINF:3,title, with comma\n"
                             "../other/seg1.ts\n"
                             "#EXT-X-KEY:METHOD=AES-128,URI=\"https://k.example/k2\"\n"
                             "#EXTINF:2,\n"
                             "https://cdn.example/seg2.ts\n"
                             "#EXT-X-KEY:METHOD=NONE\n"
                             "#EXTINF:1,\n"
                             "seg3.ts\n"
                             "#EXT-X-ENDLIST\n";
    THlsPlaylist p;
    std::string err;
    ASSERT_TRUE(ParseHlsPlaylist(text, "http://h.example/a/b/list.m3u8?t=1", p, err));
    EXPECT_FALSE(p.master);
    EXPECT_TRUE(p.ended);
    EXPECT_TRUE(p.unsupported.empty());
    ASSERT_EQ(p.segments.size(), 4u);
    EXPECT_EQ(p.segments[0].uri, "http://h.example/a/b/seg0.ts?sig=a,b");
    EXPECT_EQ(p.segments[1].uri, "http://h.example/a/other/seg1.ts");
    EXPECT_EQ(p.segments[2].uri, "https://cdn.example/seg2.ts");
    // The EXTINF durations add up: 4.5 + 3 + 2 + 1 = 10.5.
    EXPECT_DOUBLE_EQ(p.TotalDuration(), 10.5);
    // Sequence numbers start at EXT-X-MEDIA-SEQUENCE and rise by one per segment, so the fourth
    // segment gets 41 + 3 = 44.
    EXPECT_EQ(p.segments[0].sequence, 41u);
    EXPECT_EQ(p.segments[3].sequence, 44u);

    // The first segment comes before any key line, so it has method NONE.
    EXPECT_EQ(p.segments[0].key.method, "NONE");
    EXPECT_EQ(p.segments[1].key.method, "AES-128");
    // The quoted URI keeps its commas, and a root-relative path keeps the playlist's scheme and
    // host.
    EXPECT_EQ(p.segments[1].key.uri, "http://h.example/keys/k1?x=1,y=2");
    ASSERT_TRUE(p.segments[1].key.hasIv);
    // The hex IV 0x0A0B is right-aligned into 16 bytes with zeros on the left, which puts 0x0A and
    // 0x0B in the last two bytes.
    std::array<uint8_t, 16> iv{};
    iv[14] = 0x0A;
    iv[15] = 0x0B;
    EXPECT_EQ(p.segments[1].key.iv, iv);
    // A new key line replaces the old one whole, IV included.
    EXPECT_EQ(p.segments[2].key.uri, "https://k.example/k2");
    EXPECT_FALSE(p.segments[2].key.hasIv);
    // An explicit METHOD=NONE turns encryption off for the segments after it.
    EXPECT_EQ(p.segments[3].key.method, "NONE");
}

// Each body is parsed after an #EXTM3U header, and parsing succeeds even when something is
// unsupported. ended follows EXT-X-ENDLIST. unsupported holds either the tag name or, for an IV
// that is not hex, "IV " plus its raw value.
TEST(HlsPlaylist, LiveAndUnsupportedFeaturesAreReported) {
    struct Case {
        const char* body;
        bool ended;
        const char* unsupported;
    } cases[] = {
        {"#EXTINF:2,\na.ts\n", false, ""},
        {"#EXTINF:2,\n#EXT-X-BYTERANGE:100@0\na.ts\n#EXT-X-ENDLIST\n", true, "EXT-X-BYTERANGE"},
        {"#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:2,\na.m4s\n#EXT-X-ENDLIST\n", true, "EXT-X-MAP"},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0xZZ\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n", true,
         "IV 0xZZ"},
    };
    for (const auto& c : cases) {
        THlsPlaylist p;
        std::string err;
        ASSERT_TRUE(ParseHlsPlaylist(std::string("#EXTM3U\n") + c.body, "http://h/l.m3u8", p, err));
        EXPECT_EQ(p.ended, c.ended) << c.body;
        EXPECT_EQ(p.unsupported, c.unsupported) << c.body;
    }
    THlsPlaylist p;
    std::string err;
    // Text without the header is the one input here that fails, and err must then explain why.
    EXPECT_FALSE(ParseHlsPlaylist("<html>", "http://h/", p, err));
    EXPECT_FALSE(err.empty());
}

// AudioPlaylistUri picks the variant with the highest BANDWIDTH whatever the order, so 320000
// wins. When variants name audio groups, it takes the DEFAULT=YES rendition of the best variant's
// group: hi-ru, not hi-en and not lo's default. A rendition without a URI falls back to the
// variant itself. A master with only subtitles gives an empty string.
TEST(HlsPlaylist, MasterLeadsToTheAudio) {
    struct Case {
        const char* name;
        std::string text;
        std::string audio;
    } cases[] = {
        {"best variant",
         "#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS=\"mp4a.40.2\"\nlow.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=320000\nhigh.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=128000\nmid.m3u8\n",
         "http://h/m/high.m3u8"},
        {"default rendition of the best variant's group",
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"lo\",URI=\"lo.m3u8\",DEFAULT=YES\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"hi\",URI=\"hi-en.m3u8\",DEFAULT=NO\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"hi\",URI=\"hi-ru.m3u8\",DEFAULT=YES\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=100,AUDIO=\"lo\"\nv1.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=900,AUDIO=\"hi\"\nv2.m3u8\n",
         "http://h/m/hi-ru.m3u8"},
        {"rendition without its own playlist",
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"in the variant\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=900,AUDIO=\"a\"\nv.m3u8\n",
         "http://h/m/v.m3u8"},
        {"nothing to play", "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"s\",URI=\"s.m3u8\"\n", ""},
    };
    for (const auto& c : cases) {
        THlsPlaylist p;
        std::string err;
        // Every URI resolves against the master's directory, /m/.
        ASSERT_TRUE(ParseHlsPlaylist("#EXTM3U\n" + c.text, "http://h/m/master.m3u8", p, err));
        EXPECT_TRUE(p.master) << c.name;
        // A master playlist yields no segments of its own.
        EXPECT_TRUE(p.segments.empty()) << c.name;
        EXPECT_EQ(p.AudioPlaylistUri(), c.audio) << c.name;
    }
}

// ---- the demuxer, on segments ffmpeg made from a known MP3 ----

struct TsDemuxer : ::testing::Test {
    // The fixture is set once per suite and shared by every test in it.
    static inline const test::HlsFixture* fx = nullptr;
    static void SetUpTestSuite() { fx = &test::SharedHlsFixture(); }
    // Joins s0.ts, s1.ts and so on from the folder until the first read that comes back empty. A
    // folder without s0.ts therefore yields an empty string.
    static std::string Stream(const std::string& folder) {
        std::string ts;
        for (int i = 0;; ++i) {
            std::string s = fx->Read(folder + "/s" + std::to_string(i) + ".ts");
            if (s.empty()) return ts;
            ts += s;
        }
    }
};

// The demuxed audio must equal the source byte for byte, whatever the size of each Feed call. The
// sizes are one byte, one short of a 188-byte packet, exactly one packet, an unaligned 1000 bytes,
// and the whole stream at once. That way packets are split across calls in every way.
TEST_F(TsDemuxer, GivesBackTheSourceFramesWhateverTheFeedSizes) {
    const std::string ts = Stream("plain");
    // Packaging adds overhead, so the stream must be larger than the audio it carries.
    ASSERT_GT(ts.size(), fx->mp3.size());
    for (size_t piece : {size_t(1), size_t(187), size_t(188), size_t(1000), ts.size()}) {
        TTsDemuxer d;
        std::string out;
        // The last piece is cut to what remains, so no read runs past the end.
        for (size_t off = 0; off < ts.size(); off += piece)
            ASSERT_TRUE(d.Feed(ts.data() + off, std::min(piece, ts.size() - off), out)) << piece;
        EXPECT_TRUE(d.Finish());
        EXPECT_EQ(d.codec(), TTsAudioCodec::MpegAudio);
        EXPECT_TRUE(out == fx->mp3)
            << "piece " << piece << ": " << out.size() << " bytes, source " << fx->mp3.size();
    }
}

TEST_F(TsDemuxer, AacIsNamedAsSuch) {
    TTsDemuxer d;
    std::string out;
    std::string ts = Stream("aac");
    ASSERT_TRUE(d.Feed(ts.data(), ts.size(), out));
    EXPECT_TRUE(d.Finish());
    EXPECT_EQ(d.codec(), TTsAudioCodec::Aac);
    // Extension maps the detected codec to a file extension.
    EXPECT_STREQ(TTsDemuxer::Extension(d.codec()), "aac");
    // ADTS frames begin with a 12-bit sync word.
    ASSERT_GE(out.size(), 2u);
    // Checks the whole first byte and the upper four bits of the second byte.
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(out[1]) & 0xF0, 0xF0);
}

// Feed itself refuses the encrypted segment and the HTML page. The headless packet passes Feed but
// fails at Finish because no tables came before it. In every case error() is set and nothing is
// written out.
TEST_F(TsDemuxer, RefusesWhatIsNoTransportStream) {
    // Encrypted bytes, an HTML error page, a stream cut before its tables.
    std::string encrypted = fx->Read("aes/s0.ts");
    // 400 bytes of spaces span more than two 188-byte packets, and none of them starts with the
    // sync byte.
    std::string html = std::string(400, ' ') + "<html>";
    std::string headless(188, '\0');
    // 0x47 is the transport stream sync byte.
    headless[0] = 0x47;
    headless[1] = 0x01; // PID 0x100, no tables before it
    // This value marks the packet as payload only, with no adaptation field.
    headless[3] = 0x10;
    struct Case {
        const char* name;
        std::string data;
        bool feeds;
    } cases[] = {
        {"encrypted", encrypted, false}, {"html", html, false}, {"no tables", headless, true}};
    for (const auto& c : cases) {
        TTsDemuxer d;
        std::string out;
        EXPECT_EQ(d.Feed(c.data.data(), c.data.size(), out), c.feeds) << c.name;
        EXPECT_FALSE(d.Finish()) << c.name;
        EXPECT_FALSE(d.error().empty()) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

} // namespace
} // namespace zrv
