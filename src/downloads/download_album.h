// The album download request that the audio controller hands to the download list.
#pragma once

#include <string>
#include <vector>

namespace zrv {

// One track of an album download. The title field keeps its historical
// spelling `Tiltle`; callers and the list use it under that name.
struct TDownloadTrack {
    bool NotFound = false; // no VK audio was found for the track
    std::string Mp3Url;    // empty when not found
    std::string Mp3Path;   // set by the list: album folder + "/" + file name
    std::string Artist;    // the track's own artist
    std::string Tiltle;    // the track's title
};

struct TDownloadAlbum {
    std::string CoverUrl;
    std::string AlbumArtist;
    std::string Album;
    int Year = 0;                       // 0 when absent
    std::vector<TDownloadTrack> Tracks; // in album order
};

} // namespace zrv
