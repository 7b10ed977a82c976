// Writes the ID3 tags of a finished MP3 download.
#pragma once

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

    void SetTags(const std::string& filename);
    void SetTagsAlbum(const std::string& filename);
    void SetTagsAlbumLess(const std::string& filename);

    // What one of the two modes writes, field by field.
    struct Fields;

private:
    void Write(const std::string& filename, const Fields& f);
};

// Cuts an APEv2 tag, a Lyrics3v2 block and an ID3v1 tag (in any order) off
// the end of a file; false when the file could not be changed.
bool StripTrailingTags(const std::string& filename);

} // namespace zrv
