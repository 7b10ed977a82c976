// Writes the ID3 tags of a finished MP3 download.
#pragma once

#include <cstdint>
#include <string>

namespace zrv {

class TDownloadTagger {
public:
    bool AlbumLess = true;
    std::string Artist;
    std::string AlbumArtist;
    std::string Album;
    std::string Title;
    int TrackNum = 0;
    int Year = 0;
    // The product site named in the comments, "http://host" without a slash.
    std::string SiteURL = "http://zorvi.ru";

    // Tags a file. The first `ownHead` bytes are known to be a head the
    // caller wrote (LeadingTag, before the download's first byte); a leading
    // ID3v2 tag of the downloaded bytes after it goes too. Only the leading
    // tag(s) and the trailing tags change: every byte in between stays.
    void SetTags(const std::string& filename, int64_t ownHead = 0);
    void SetTagsAlbum(const std::string& filename, int64_t ownHead = 0);
    void SetTagsAlbumLess(const std::string& filename, int64_t ownHead = 0);
    // The ID3v2.3 tag SetTags will write, for laying out a download as
    // [tag][audio] while it arrives, so tagging rewrites nothing.
    std::string LeadingTag() const;

    // What one of the two modes writes, field by field.
    struct Fields;

private:
    Fields MakeFields() const;
    void Write(const std::string& filename, const Fields& f, int64_t ownHead);
};

// The size of a valid ID3v2 tag whose header begins `at` bytes into the
// file (footer included), 0 when there is none.
int64_t LeadingId3v2Size(int fd, int64_t at);

// Cuts an APEv2 tag, a Lyrics3v2 block and an ID3v1 tag (in any order) off
// the end of a file; false when the file could not be changed.
bool StripTrailingTags(const std::string& filename);

} // namespace zrv
