// Fuzzes the catalogue parsers: autocomplete answers, album lists, album pages and artist pages.
#include <cstddef>
#include <cstdint>
#include <string>

#include "music/albums_parser.h"
#include "music/lastfm_parser.h"

// The same bytes go to every catalogue parser in turn; only the album page result is checked, the
// rest need only survive.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    zrv::TLastFmParser suggestions;
    suggestions.Parse2(text);
    std::vector<zrv::TMusicAlbum> albums;
    zrv::ParseAlbumListPage(text, "http://h", albums);
    auto tracks = zrv::ParseAlbumPage(text);
    // Album page tracks are numbered 1, 2, 3 in list order, so track i carries i + 1, and none has
    // a negative duration.
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].number != int(i) + 1 || tracks[i].duration < 0) __builtin_trap();
    (void)zrv::BiographyText(text);
    std::string name, image;
    zrv::ParseArtistRecord(text, name, image);
    (void)zrv::DateText(text);
    return 0;
}
