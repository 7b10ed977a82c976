// ID3 tags of finished MP3 downloads: ID3v2.3 through TagLib, the trailing
// tags (APEv2, Lyrics3v2, ID3v1) by hand, since TagLib knows no Lyrics3v2 and
// would not find an APE tag hidden behind one.
#include "downloads/download_tagger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/charset.h"

namespace zrv {

struct TDownloadTagger::Fields {
    std::string commDescription, commText;
    std::string tpe2, tpe1, talb, tit2, trck, tyer; // empty trck/tyer: no frame
    std::string v1Title, v1Artist, v1Album, v1Year, v1Comment;
    int v1Track = 0;
};

namespace {

// UTF-8 to TagLib, with the closing zero character every text carries.
TagLib::String Terminated(const std::string& utf8) {
    TagLib::String s(utf8, TagLib::String::UTF8);
    std::wstring w = s.toWString();
    w.push_back(L'\0');
    return TagLib::String(w);
}

void AddText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text) {
    auto* f =
        new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id), TagLib::String::UTF16);
    f->setText(Terminated(text));
    tag.addFrame(f);
}

bool ReadAt(int fd, int64_t off, char* buf, size_t len) {
    return off >= 0 && ::pread(fd, buf, len, off) == static_cast<ssize_t>(len);
}

// How many bytes the trailing tag that ends at `end` takes, 0 when none does.
int64_t TrailingTagSize(int fd, int64_t end) {
    char b[32];
    // ID3v1: the last 128 bytes start with "TAG".
    if (end >= 128 && ReadAt(fd, end - 128, b, 3) && std::memcmp(b, "TAG", 3) == 0) return 128;
    // Lyrics3v2: ... "LYRICSBEGIN" <fields> <6-digit size> "LYRICS200".
    if (end >= 15 && ReadAt(fd, end - 15, b, 15) && std::memcmp(b + 6, "LYRICS200", 9) == 0) {
        int64_t size = 0;
        for (int i = 0; i < 6; ++i) {
            if (b[i] < '0' || b[i] > '9') return 0;
            size = size * 10 + (b[i] - '0');
        }
        char begin[11];
        if (size >= 11 && end - 15 - size >= 0 && ReadAt(fd, end - 15 - size, begin, 11) &&
            std::memcmp(begin, "LYRICSBEGIN", 11) == 0)
            return size + 15;
        return 0;
    }
    // APEv2: a 32-byte footer "APETAGEX"; its size covers items and footer,
    // a header (flag bit 31) adds 32 more.
    if (end >= 32 && ReadAt(fd, end - 32, b, 32) && std::memcmp(b, "APETAGEX", 8) == 0) {
        auto le32 = [&](int at) {
            return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
                   static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
                   static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
                   static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
        };
        int64_t size = le32(12);
        if (le32(20) & 0x80000000u) size += 32;
        return size >= 32 && size <= end ? size : 0;
    }
    return 0;
}

// Fits a text into an ID3v1 field: the ANSI code page, cut, zero-filled.
void PutField(char* dst, size_t width, const std::string& utf8) {
    std::string ansi = Utf8ToAnsi(utf8);
    std::memset(dst, 0, width);
    std::memcpy(dst, ansi.data(), std::min(width, ansi.size()));
}

} // namespace

bool StripTrailingTags(const std::string& filename) {
    int fd = ::open(filename.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat stt {};
    bool ok = ::fstat(fd, &stt) == 0;
    int64_t end = ok ? stt.st_size : 0;
    for (int64_t n; ok && (n = TrailingTagSize(fd, end)) > 0;)
        end -= n;
    if (ok && end != stt.st_size) ok = ::ftruncate(fd, end) == 0;
    ::close(fd);
    return ok;
}

namespace {

bool AppendId3v1(const std::string& filename, const TDownloadTagger::Fields& f) {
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
    int fd = ::open(filename.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, tag, sizeof tag) == static_cast<ssize_t>(sizeof tag);
    ::close(fd);
    return ok;
}

} // namespace

void TDownloadTagger::Write(const std::string& filename, const Fields& f) {
    if (!StripTrailingTags(filename)) return;
    {
        TagLib::MPEG::File file(filename.c_str(), false);
        if (!file.isOpen() || file.readOnly()) return;
        file.strip(TagLib::MPEG::File::ID3v2);
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        auto* comm = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF16);
        comm->setLanguage("eng");
        // The frame itself puts the zero between description and text.
        comm->setDescription(TagLib::String(f.commDescription, TagLib::String::UTF8));
        comm->setText(Terminated(f.commText));
        tag->addFrame(comm);
        AddText(*tag, "TPE2", f.tpe2);
        AddText(*tag, "TPE1", f.tpe1);
        AddText(*tag, "TALB", f.talb);
        AddText(*tag, "TIT2", f.tit2);
        if (!f.trck.empty()) AddText(*tag, "TRCK", f.trck);
        if (!f.tyer.empty()) AddText(*tag, "TYER", f.tyer);
        if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                       TagLib::File::DoNotDuplicate))
            return;
    }
    AppendId3v1(filename, f);
}

void TDownloadTagger::SetTags(const std::string& filename) {
    if (AlbumLess)
        SetTagsAlbumLess(filename);
    else
        SetTagsAlbum(filename);
}

void TDownloadTagger::SetTagsAlbum(const std::string& filename) {
    Fields f;
    f.commDescription = "from Zorvi 2: " + SiteURL;
    f.commText = "Downloaded by Zorvi 2 (" + SiteURL + "/)";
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
    Write(filename, f);
}

void TDownloadTagger::SetTagsAlbumLess(const std::string& filename) {
    Fields f;
    f.commDescription = SiteURL;
    f.commText = "Downloaded by Zorvi 2 (" + SiteURL + "/)";
    f.tpe2 = Artist;
    f.tpe1 = Artist;
    f.talb = "From Zorvi 2";
    f.tit2 = Title;
    f.v1Title = Title;
    f.v1Artist = Artist;
    f.v1Album = "From Zorvi 2";
    f.v1Comment = SiteURL;
    f.v1Track = 0;
    Write(filename, f);
}

} // namespace zrv
