// The tagger's bytes, read back by our own ID3 parser and by mutagen.
#include "downloads/download_tagger.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "core/charset.h"
#include "support/test_support.h"

namespace zrv {
namespace {

// Audio bytes: a fixed four-byte head, then 4000 bytes from a repeating pattern. Any shift or
// change of them shows up in a byte comparison.
const std::string kAudio = [] {
    std::string a = "\xFF\xFB\x90\x64";
    for (int i = 0; i < 4000; ++i)
        a += static_cast<char>(i * 7);
    return a;
}();

// Little-endian 32-bit value, low byte first: 3 becomes 03 00 00 00.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// An old leading tag with a single TIT2 frame whose text is "old". Mutagen must not find that word
// once the file is tagged.
std::string OldId3v2() {
    std::string frame =
        std::string("TIT2") + std::string("\0\0\0\x04\0\0", 6) + std::string("\0old", 4);
    // The frame is small enough that its length fits in the last byte of the size.
    std::string size = {0, 0, 0, static_cast<char>(frame.size())};
    return std::string("ID3\x03\x00\x00", 6) + size + frame;
}

// An APE tag with a header and a footer around one item, Title = "ape". The size counts the item
// plus the 32-byte footer.
std::string Ape() {
    std::string item = Le32(3) + Le32(0) + std::string("Title\0", 6) + "ape";
    uint32_t size = static_cast<uint32_t>(item.size() + 32);
    auto hdr = [&](uint32_t flags) {
        return "APETAGEX" + Le32(2000) + Le32(size) + Le32(1) + Le32(flags) + std::string(8, '\0');
    };
    return hdr(0xA0000000u) + item + hdr(0x80000000u);
}

std::string Lyrics3() {
    // Two fields, each an id followed by a five-digit length and its data.
    std::string body = "LYRICSBEGININD00002" + std::string("10") + "LYR00005hello";
    char size[8];
    // The body's length as six zero-padded digits, followed by the trailer.
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return body + size + "LYRICS200";
}

std::string OldId3v1() {
    // A 128-byte old ID3v1 tag: "TAG", 124 filler bytes and one final byte.
    return "TAG" + std::string(124, 'o') + "\x05";
}

struct Frame {
    std::string id, data;
};

// Our own reading of an ID3v2.3 tag at the start of the file.
std::vector<Frame> ReadId3v2(const std::string& f, size_t& tagEnd) {
    // Reads the tag size from bytes 6 to 9, seven bits from each, and sets tagEnd to 10 plus that
    // size. Each frame has a 10-byte header with a big-endian length in bytes 4 to 7. Reading
    // stops at a zero byte, which starts the padding, or when no full header fits before tagEnd.
    std::vector<Frame> out;
    EXPECT_EQ(f.substr(0, 5), std::string("ID3\x03\x00", 5));
    size_t size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (static_cast<unsigned char>(f[i]) & 0x7F);
    tagEnd = 10 + size;
    for (size_t p = 10; p + 10 <= tagEnd && f[p] != 0;) {
        size_t n = 0;
        for (int i = 4; i < 8; ++i)
            n = n << 8 | static_cast<unsigned char>(f[p + i]);
        out.push_back({f.substr(p, 4), f.substr(p + 10, n)});
        p += 10 + n;
    }
    return out;
}

// Encoding 1 text as the tag must hold it: BOM FF FE, UTF-16LE, a closing zero.
std::string Utf16Z(const std::string& utf8) {
    // g_utf8_to_utf16 returns zero-terminated units. Each unit is written low byte first after the
    // FF FE mark.
    std::string out = "\xFF\xFE";
    gunichar2* w = g_utf8_to_utf16(utf8.c_str(), -1, nullptr, nullptr, nullptr);
    for (gunichar2* p = w; *p; ++p) {
        out += static_cast<char>(*p & 0xFF);
        out += static_cast<char>(*p >> 8);
    }
    g_free(w);
    // The two zero bytes close the text.
    return out + std::string(2, '\0');
}

// A text frame body: encoding byte 1, then the UTF-16 text.
std::string Text(const std::string& utf8) {
    return "\x01" + Utf16Z(utf8);
}

// A COMM body: encoding 1, language "eng", then the description and the text, each with its own
// mark and terminator.
std::string Comm(const std::string& desc, const std::string& text) {
    // The description's own zero, then the text with its zero.
    return "\x01"
           "eng" +
           Utf16Z(desc) + Utf16Z(text);
}

// An ID3v1 field: cut to the width and padded with zero bytes. "ab" in width 4 becomes "ab\0\0".
std::string Field(const std::string& ansi, size_t width) {
    std::string s = ansi.substr(0, width);
    s.resize(width, '\0');
    return s;
}

// Runs python3 with mutagen and prints the tag version, then one "HashKey | text" line per frame.
// If popen fails, the output is empty and every find on it fails.
std::string Mutagen(const std::string& path) {
    // Debian's interpreter, which has python3-mutagen.
    std::string cmd = "/usr/bin/python3 -c \"import sys,mutagen.id3 as m; t=m.ID3(sys.argv[1]); "
                      "print(t.version); [print(f.HashKey, '|', str(f)) for f in t.values()]\" '" +
                      path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p) pclose(p);
    return out;
}

// Each test gets its own temp home and a t.mp3 path inside it.
class Tagger : public ::testing::Test {
protected:
    test::TempHome home;
    std::string path = home.file("t.mp3");
    // The file is always the old leading tag, then the audio, then the given tail.
    void Write(const std::string& tail) { test::WriteFile(path, OldId3v2() + kAudio + tail); }
};

TEST_F(Tagger, AlbumModeReplacesEveryOldTag) {
    // The old trailing tags come in different orders and subsets, down to no tail at all.
    for (const std::string& tail : {Ape() + Lyrics3() + OldId3v1(), Lyrics3() + Ape() + OldId3v1(),
                                    Ape(), OldId3v1(), std::string()}) {
        Write(tail);
        TDownloadTagger t;
        t.AlbumLess = false;
        t.Artist = "";
        t.AlbumArtist = "Кино";
        t.Album = "Группа крови";
        t.Title = "Звезда по имени Солнце";
        // A track number above 255: TRCK holds "300", while the ID3v1 track byte holds 300 & 0xFF
        // = 44.
        t.TrackNum = 300;
        t.Year = 1988;
        t.SiteURL = "http://zorvi.test";
        t.SetTags(path);

        std::string f = test::ReadFile(path);
        size_t end = 0;
        auto frames = ReadId3v2(f, end);
        std::vector<std::string> ids;
        for (auto& fr : frames)
            ids.push_back(fr.id);
        // Album mode writes seven frames in this fixed order.
        EXPECT_EQ(ids, (std::vector<std::string>{"COMM", "TPE2", "TPE1", "TALB", "TIT2", "TRCK",
                                                 "TYER"}));
        ASSERT_EQ(frames.size(), 7u);
        // In album mode the comment's description carries the "from Zorvi 2: " prefix before the
        // site address.
        EXPECT_EQ(frames[0].data, Comm("from Zorvi 2: http://zorvi.test",
                                       "Downloaded by Zorvi 2 (http://zorvi.test/)"));
        EXPECT_EQ(frames[1].data, Text("Кино"));
        EXPECT_EQ(frames[2].data, Text("Кино")); // empty track artist: the album's
        EXPECT_EQ(frames[3].data, Text("Группа крови"));
        EXPECT_EQ(frames[4].data, Text("Звезда по имени Солнце"));
        EXPECT_EQ(frames[5].data, Text("300"));
        EXPECT_EQ(frames[6].data, Text("1988"));

        // Audio untouched, then exactly one ID3v1.1 tag and nothing else.
        ASSERT_EQ(f.size(), end + kAudio.size() + 128);
        EXPECT_EQ(f.substr(end, kAudio.size()), kAudio);
        std::string v1 = f.substr(f.size() - 128);
        EXPECT_EQ(v1.substr(0, 3), "TAG");
        // Each ID3v1 text field holds the ANSI form of the UTF-8 text, cut to 30 bytes.
        EXPECT_EQ(v1.substr(3, 30), Field(Utf8ToAnsi("Звезда по имени Солнце"), 30));
        EXPECT_EQ(v1.substr(33, 30), Field(Utf8ToAnsi("Кино"), 30));
        EXPECT_EQ(v1.substr(63, 30), Field(Utf8ToAnsi("Группа крови"), 30));
        EXPECT_EQ(v1.substr(93, 4), "1988");
        // The comment field gets 29 bytes here, which leaves byte 126 for the track number.
        EXPECT_EQ(v1.substr(97, 29), Field("Zorvi 2: http://zorvi.test", 29));
        EXPECT_EQ(static_cast<unsigned char>(v1[126]), 300 & 0xFF);
        // The last byte is 12 in both modes.
        EXPECT_EQ(v1[127], 12);
    }
}

// Without an album, the album frame takes a fixed text, and the year and track are left out. The
// written file is then also read back with mutagen.
TEST_F(Tagger, AlbumLessModeAndAnIndependentReader) {
    Write(Ape() + OldId3v1());
    TDownloadTagger t;
    t.AlbumLess = true;
    t.Artist = "A&amp;B λ";
    t.Title = "Very long title that does not fit into thirty bytes";
    t.Year = 2001; // ignored without an album
    t.TrackNum = 4;
    t.SiteURL = "http://zorvi.test";
    t.SetTags(path);

    std::string f = test::ReadFile(path);
    size_t end = 0;
    auto frames = ReadId3v2(f, end);
    std::vector<std::string> ids;
    for (auto& fr : frames)
        ids.push_back(fr.id);
    // Album-less mode writes five frames, with no TRCK or TYER.
    EXPECT_EQ(ids, (std::vector<std::string>{"COMM", "TPE2", "TPE1", "TALB", "TIT2"}));
    ASSERT_EQ(frames.size(), 5u);
    // Without an album, the comment's description is just the site address.
    EXPECT_EQ(frames[0].data,
              Comm("http://zorvi.test", "Downloaded by Zorvi 2 (http://zorvi.test/)"));
    EXPECT_EQ(frames[1].data, Text("A&amp;B λ")); // entities stay as the caller gave them
    // Without an album, TALB holds "From Zorvi 2".
    EXPECT_EQ(frames[3].data, Text("From Zorvi 2"));

    std::string v1 = f.substr(f.size() - 128);
    // A long title is cut at 30 bytes.
    EXPECT_EQ(v1.substr(3, 30), "Very long title that does not ");
    EXPECT_EQ(v1.substr(33, 30), Field("A&amp;B ?", 30)); // no λ in the ANSI code page
    EXPECT_EQ(v1.substr(63, 30), Field("From Zorvi 2", 30));
    // With no year written, the year bytes stay zero.
    EXPECT_EQ(v1.substr(93, 4), std::string(4, '\0'));
    EXPECT_EQ(v1.substr(97, 30), Field("http://zorvi.test", 30)); // track byte 0
    EXPECT_EQ(v1[127], 12);

    std::string m = Mutagen(path);
    // Mutagen must read the tag as version 2.3.0.
    EXPECT_NE(m.find("(2, 3, 0)"), std::string::npos) << m;
    EXPECT_NE(m.find("TPE1 | A&amp;B λ"), std::string::npos) << m;
    EXPECT_NE(m.find("TALB | From Zorvi 2"), std::string::npos) << m;
    // Mutagen's key for the comment joins the frame id, the description and the language.
    EXPECT_NE(m.find("COMM:http://zorvi.test:eng | Downloaded by Zorvi 2 (http://zorvi.test/)"),
              std::string::npos)
        << m;
}

// A zero year writes no TYER, which leaves six frames and zero year bytes in ID3v1.
TEST_F(Tagger, YearZeroWritesNoYear) {
    Write("");
    TDownloadTagger t;
    t.AlbumLess = false;
    t.Artist = "Track artist";
    t.AlbumArtist = "Album artist";
    t.Album = "Album";
    t.Title = "T";
    t.TrackNum = 2;
    t.Year = 0;
    t.SetTags(path);
    std::string f = test::ReadFile(path);
    size_t end = 0;
    auto frames = ReadId3v2(f, end);
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[1].data, Text("Album artist"));
    EXPECT_EQ(frames[2].data, Text("Track artist"));
    EXPECT_EQ(frames[5].data, Text("2"));
    std::string v1 = f.substr(f.size() - 128);
    // When both artists are set, the ID3v1 artist field takes the album artist.
    EXPECT_EQ(v1.substr(33, 30), Field("Album artist", 30));
    EXPECT_EQ(v1.substr(93, 4), std::string(4, '\0'));
    EXPECT_EQ(v1[126], 2);
}

// Bytes that look like tags in the middle of the data are data.
TEST_F(Tagger, OnlyTheLeadingAndTrailingTagsChange) {
    // An ID3v2 header with a 10-byte body, a 128-byte run starting "TAG", and the Lyrics3 and APE
    // signatures, all placed inside the data.
    std::string lookalikes = std::string("ID3\x03\x00\x00\x00\x00\x00\x0A", 10) + "0123456789" +
                             "TAG" + std::string(125, 't') + "LYRICS200APETAGEX";
    // This file does not start like an MP3, yet it still gets new tags. Only its tail is
    // considered for old tags.
    std::string notMp3 = "%PDF-1.4 not audio" + lookalikes + kAudio + lookalikes + "tail";
    struct Case {
        const char* name;
        std::string head, data, tail;
    } cases[] = {
        {"not an MP3 from its start", "", notMp3, ""},
        {"MP3 with an ID3v2 tag", OldId3v2(), kAudio + lookalikes + kAudio, OldId3v1()},
        {"MP3 with a v2.4 tag and footer",
         std::string("ID3\x04\x00\x10\x00\x00\x00\x02", 10) + "xx" +
             std::string("3DI\x04\x00\x10\x00\x00\x00\x02", 10),
         kAudio, Ape()},
    };
    // Each case is tagged with only an artist and a title, which gives five frames.
    for (const auto& c : cases) {
        test::WriteFile(path, c.head + c.data + c.tail);
        TDownloadTagger t;
        t.Artist = "A";
        t.Title = "T";
        t.SetTags(path);
        std::string f = test::ReadFile(path);
        size_t end = 0;
        auto frames = ReadId3v2(f, end);
        EXPECT_EQ(frames.size(), 5u) << c.name;
        // Only the head and the tail are replaced; the data in between is kept byte for byte,
        // lookalikes included.
        ASSERT_EQ(f.size(), end + c.data.size() + 128) << c.name;
        EXPECT_TRUE(f.compare(end, c.data.size(), c.data) == 0) << c.name;
        EXPECT_EQ(f.substr(f.size() - 128, 3), "TAG") << c.name;
    }
}

// A download laid out as [our tag][served bytes] is tagged without moving
// the served bytes; a tag the server sent at their start goes.
TEST_F(Tagger, TagWrittenAheadIsReplacedInPlace) {
    TDownloadTagger t;
    t.Artist = "Artist";
    t.Title = "Title";
    t.SiteURL = "http://zorvi.test";
    // The tag that would be written before the served bytes.
    std::string head = t.LeadingTag();
    size_t headEnd = 0;
    EXPECT_EQ(ReadId3v2(head, headEnd).size(), 5u);
    // The tag's declared size ends exactly at the end of its bytes.
    EXPECT_EQ(headEnd, head.size());
    for (const std::string& served : {kAudio, OldId3v2() + kAudio + OldId3v1()}) {
        test::WriteFile(path, head + served);
        // The second argument says where the served bytes start, so the tag is rewritten before
        // them without moving them.
        t.SetTags(path, static_cast<int64_t>(head.size()));
        std::string f = test::ReadFile(path);
        size_t end = 0;
        auto frames = ReadId3v2(f, end);
        ASSERT_EQ(frames.size(), 5u);
        EXPECT_EQ(frames[4].data, Text("Title"));
        // The audio is exactly where it arrived; the tag's padding took the old tag's place.
        size_t at = served == kAudio ? head.size() : head.size() + OldId3v2().size();
        EXPECT_EQ(end, at);
        ASSERT_EQ(f.size(), at + kAudio.size() + 128);
        EXPECT_EQ(f.substr(at, kAudio.size()), kAudio);
        std::string m = Mutagen(path);
        EXPECT_NE(m.find("TIT2 | Title"), std::string::npos) << m;
        // The old tag's "old" text must be gone from what mutagen reads.
        EXPECT_EQ(m.find("old"), std::string::npos) << m;
    }
}

TEST_F(Tagger, MissingFileIsLeftAlone) {
    TDownloadTagger t;
    t.SetTags(home.file("none.mp3"));
    // Tagging a missing file must not create it.
    EXPECT_FALSE(g_file_test(home.file("none.mp3").c_str(), G_FILE_TEST_EXISTS));
}

} // namespace
} // namespace zrv
