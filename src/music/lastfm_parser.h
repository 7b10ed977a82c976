// The catalogue's autocomplete answer read into artist, album and track suggestions.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zrv {

struct TLastFmArtist {
    std::string id, image, artist;
};
struct TLastFmAlbum {
    std::string id, image, artist, album;
};
struct TLastFmTrack {
    std::string id, image, artist, track;
    int duration = 0;
};

class TLastFmParser {
public:
    std::vector<std::unique_ptr<TLastFmArtist>> Artists;
    std::vector<std::unique_ptr<TLastFmAlbum>> Albums;
    std::vector<std::unique_ptr<TLastFmTrack>> Tracks;

    // False when the text is not JSON or has no "response.docs" array.
    bool Parse2(const std::string& json);
    void Clear();
};

// The autocomplete address for a search text (trimmed, parameter-encoded).
std::string AutocompleteUrl(const std::string& ruBase, const std::string& text);

} // namespace zrv
