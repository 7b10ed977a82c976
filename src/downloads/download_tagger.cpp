// ID3 tags of finished MP3 downloads. The ID3v2.3 tag is rendered here and
// written over the file's head, the trailing tags (APEv2, Lyrics3v2, ID3v1)
// are cut by hand: a tag library that searches the file for tags and frames
// takes bytes of the audio (or of a file that is no MP3 at all) for its own,
// and inserting a tag in front of the audio rewrites the whole file.
#include "downloads/download_tagger.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/charset.h"
#include "core/log.h"

namespace zrv {

struct TDownloadTagger::Fields {
    std::string commDescription, commText;
    std::string tpe2, tpe1, talb, tit2, trck, tyer; // empty trck/tyer: no frame
    std::string v1Title, v1Artist, v1Album, v1Year, v1Comment;
    int v1Track = 0;
};

namespace {

constexpr int64_t kMaxId3v2Body = 0x0FFFFFFF; // what 28 bits of size can say

void PutBe32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(v >> shift & 0xFF);
}

// Encoding 1: the byte-order mark FF FE, UTF-16LE, a closing zero character.
std::string Utf16Z(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    gchar* valid = g_utf8_make_valid(utf8.c_str(), static_cast<gssize>(utf8.size()));
    glong n = 0;
    gunichar2* w = g_utf8_to_utf16(valid, -1, nullptr, &n, nullptr);
    for (glong i = 0; w && i < n; ++i) {
        out += static_cast<char>(w[i] & 0xFF);
        out += static_cast<char>(w[i] >> 8);
    }
    g_free(w);
    g_free(valid);
    return out + std::string(2, '\0');
}

std::string Frame(const char* id, const std::string& body) {
    std::string f(id, 4);
    PutBe32(f, static_cast<uint32_t>(body.size()));
    return f + std::string(2, '\0') + body;
}

std::string TextFrame(const char* id, const std::string& text) {
    return Frame(id, "\x01" + Utf16Z(text));
}

// The tag, its body padded with zeros to `totalSize` bytes when that is more.
std::string RenderId3v2(const TDownloadTagger::Fields& f, int64_t totalSize = 0) {
    std::string frames = Frame("COMM", "\x01"
                                       "eng" +
                                           Utf16Z(f.commDescription) + Utf16Z(f.commText));
    frames += TextFrame("TPE2", f.tpe2);
    frames += TextFrame("TPE1", f.tpe1);
    frames += TextFrame("TALB", f.talb);
    frames += TextFrame("TIT2", f.tit2);
    if (!f.trck.empty()) frames += TextFrame("TRCK", f.trck);
    if (!f.tyer.empty()) frames += TextFrame("TYER", f.tyer);
    if (totalSize > static_cast<int64_t>(frames.size()) + 10)
        frames.resize(static_cast<size_t>(totalSize - 10), '\0');
    auto body = static_cast<uint32_t>(frames.size());
    std::string tag("ID3\x03\x00\x00", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += static_cast<char>(body >> shift & 0x7F);
    return tag + frames;
}

// Fits a text into an ID3v1 field: the ANSI code page, cut, zero-filled.
void PutField(char* dst, size_t width, const std::string& utf8) {
    std::string ansi = Utf8ToAnsi(utf8);
    std::memset(dst, 0, width);
    std::memcpy(dst, ansi.data(), std::min(width, ansi.size()));
}

std::string RenderId3v1(const TDownloadTagger::Fields& f) {
    char tag[128];
    std::memcpy(tag, "TAG", 3);
    PutField(tag + 3, 30, f.v1Title);
    PutField(tag + 33, 30, f.v1Artist);
    PutField(tag + 63, 30, f.v1Album);
    PutField(tag + 93, 4, f.v1Year);
    // ID3v1.1: a zero in the comment's 29th byte makes its 30th the track.
    PutField(tag + 97, 30, f.v1Comment);
    if (tag[97 + 28] == 0) tag[97 + 29] = static_cast<char>(f.v1Track & 0xFF);
    tag[127] = 12; // "Other"
    return std::string(tag, sizeof tag);
}

bool ReadAt(int fd, int64_t off, char* buf, size_t len) {
    return off >= 0 && ::pread(fd, buf, len, off) == static_cast<ssize_t>(len);
}

bool WriteAt(int fd, int64_t off, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::pwrite(fd, data, len, off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        len -= static_cast<size_t>(n);
        off += n;
    }
    return true;
}

// How many bytes the trailing tag that ends at `end` takes, 0 when none
// does or when it would reach below `floor` (the audio's first byte).
int64_t TrailingTagSize(int fd, int64_t end, int64_t floor) {
    char b[32];
    int64_t room = end - floor;
    // ID3v1: the last 128 bytes start with "TAG".
    if (room >= 128 && ReadAt(fd, end - 128, b, 3) && std::memcmp(b, "TAG", 3) == 0) return 128;
    // Lyrics3v2: ... "LYRICSBEGIN" <fields> <6-digit size> "LYRICS200".
    if (room >= 15 && ReadAt(fd, end - 15, b, 15) && std::memcmp(b + 6, "LYRICS200", 9) == 0) {
        int64_t size = 0;
        for (int i = 0; i < 6; ++i) {
            if (b[i] < '0' || b[i] > '9') return 0;
            size = size * 10 + (b[i] - '0');
        }
        char begin[11];
        if (size >= 11 && size + 15 <= room && ReadAt(fd, end - 15 - size, begin, 11) &&
            std::memcmp(begin, "LYRICSBEGIN", 11) == 0)
            return size + 15;
        return 0;
    }
    // APEv2: a 32-byte footer "APETAGEX"; its size covers items and footer,
    // a header (flag bit 31) adds 32 more.
    if (room >= 32 && ReadAt(fd, end - 32, b, 32) && std::memcmp(b, "APETAGEX", 8) == 0) {
        auto le32 = [&](int at) {
            return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
                   static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
                   static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
        };
        int64_t size = le32(12);
        if (le32(20) & 0x80000000u) size += 32;
        return size >= 32 && size <= room ? size : 0;
    }
    return 0;
}

// Writes [tag][the bytes first..end of fd][v1] to a new file beside `path`
// and puts it in its place: the tag did not fit where the old one was.
bool Rewrite(const std::string& path, int fd, const std::string& tag, int64_t first, int64_t end,
             const std::string& v1) {
    // Named after nothing of the user's and short, whatever the file's name.
    size_t slash = path.rfind('/');
    std::string tmpl =
        (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + ".zrv-tag-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && ::fchmod(out, st.st_mode & 07777) == 0;
    int64_t pos = 0;
    ok = ok && WriteAt(out, pos, tag.data(), tag.size());
    pos += static_cast<int64_t>(tag.size());
    std::vector<char> buf(1 << 20);
    for (int64_t at = first; ok && at < end;) {
        size_t n = static_cast<size_t>(std::min<int64_t>(end - at, buf.size()));
        ok = ReadAt(fd, at, buf.data(), n) && WriteAt(out, pos, buf.data(), n);
        at += static_cast<int64_t>(n);
        pos += static_cast<int64_t>(n);
    }
    ok = ok && WriteAt(out, pos, v1.data(), v1.size()) && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ok = ok && ::rename(name.data(), path.c_str()) == 0;
    if (!ok) ::unlink(name.data());
    return ok;
}

} // namespace

int64_t LeadingId3v2Size(int fd, int64_t at) {
    unsigned char h[10];
    if (!ReadAt(fd, at, reinterpret_cast<char*>(h), sizeof h)) return 0;
    if (std::memcmp(h, "ID3", 3) != 0 || h[3] < 2 || h[3] > 4 || h[4] == 0xFF) return 0;
    int64_t size = 0;
    for (int i = 6; i < 10; ++i) {
        if (h[i] & 0x80) return 0;
        size = size << 7 | h[i];
    }
    return 10 + size + (h[3] == 4 && (h[5] & 0x10) ? 10 : 0);
}

bool StripTrailingTags(const std::string& filename) {
    int fd = ::open(filename.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat stt {};
    bool ok = ::fstat(fd, &stt) == 0;
    int64_t end = ok ? stt.st_size : 0;
    for (int64_t n; ok && (n = TrailingTagSize(fd, end, 0)) > 0;)
        end -= n;
    if (ok && end != stt.st_size) ok = ::ftruncate(fd, end) == 0;
    ::close(fd);
    return ok;
}

void TDownloadTagger::Write(const std::string& filename, const Fields& f, int64_t ownHead) {
    int fd = ::open(filename.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        LogInfo(ELogDomain::Downloads,
                "cannot tag " + filename + ": " + std::string(std::strerror(errno)));
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        LogInfo(ELogDomain::Downloads, "cannot tag " + filename + ": not a regular file");
        return;
    }
    int64_t size = st.st_size;
    // The audio lies between the leading tag(s) and the trailing ones.
    int64_t first = std::clamp<int64_t>(ownHead, 0, size);
    first = std::min(size, first + LeadingId3v2Size(fd, first));
    int64_t end = size;
    for (int64_t n; (n = TrailingTagSize(fd, end, first)) > 0;)
        end -= n;
    std::string v1 = RenderId3v1(f);
    std::string tag = RenderId3v2(f);
    if (static_cast<int64_t>(tag.size()) <= first && first - 10 <= kMaxId3v2Body) {
        // The new tag fits where the old head was: its padding takes the
        // rest, and the audio stays where it is.
        tag = RenderId3v2(f, first);
        if (!(::ftruncate(fd, end) == 0 && WriteAt(fd, end, v1.data(), v1.size()) &&
              WriteAt(fd, 0, tag.data(), tag.size())))
            LogInfo(ELogDomain::Downloads,
                    "tagging " + filename + " failed: " + std::string(std::strerror(errno)));
    } else if (!Rewrite(filename, fd, tag, first, end, v1)) {
        LogInfo(ELogDomain::Downloads, "tagging " + filename +
                                           " failed: the file could not be written anew (" +
                                           std::string(std::strerror(errno)) + ")");
    }
    ::close(fd);
}

void TDownloadTagger::SetTags(const std::string& filename, int64_t ownHead) {
    Write(filename, MakeFields(), ownHead);
}

void TDownloadTagger::SetTagsAlbum(const std::string& filename, int64_t ownHead) {
    bool was = AlbumLess;
    AlbumLess = false;
    Fields f = MakeFields();
    AlbumLess = was;
    Write(filename, f, ownHead);
}

void TDownloadTagger::SetTagsAlbumLess(const std::string& filename, int64_t ownHead) {
    bool was = AlbumLess;
    AlbumLess = true;
    Fields f = MakeFields();
    AlbumLess = was;
    Write(filename, f, ownHead);
}

std::string TDownloadTagger::LeadingTag() const {
    return RenderId3v2(MakeFields());
}

TDownloadTagger::Fields TDownloadTagger::MakeFields() const {
    Fields f;
    f.commText = "Downloaded by Zorvi 2 (" + SiteURL + "/)";
    if (AlbumLess) {
        f.commDescription = SiteURL;
        f.tpe2 = Artist;
        f.tpe1 = Artist;
        f.talb = "From Zorvi 2";
        f.tit2 = Title;
        f.v1Title = Title;
        f.v1Artist = Artist;
        f.v1Album = "From Zorvi 2";
        f.v1Comment = SiteURL;
        f.v1Track = 0;
        return f;
    }
    f.commDescription = "from Zorvi 2: " + SiteURL;
    f.tpe2 = AlbumArtist;
    f.tpe1 = Artist.empty() ? AlbumArtist : Artist;
    f.talb = Album;
    f.tit2 = Title;
    f.trck = std::to_string(TrackNum);
    if (Year > 0) f.tyer = std::to_string(Year);
    f.v1Title = Title;
    f.v1Artist = AlbumArtist;
    f.v1Album = Album;
    f.v1Year = Year > 0 ? std::to_string(Year) : "";
    f.v1Comment = "Zorvi 2: " + SiteURL;
    f.v1Track = TrackNum;
    return f;
}

} // namespace zrv
