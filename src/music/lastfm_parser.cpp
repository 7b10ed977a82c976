// Autocomplete suggestions: a track beats an album, an album beats an artist.
#include "music/lastfm_parser.h"

#include <glib.h>

#include "core/json_path.h"
#include "core/post_data.h"

namespace zrv {

// Empties all three suggestion lists; Parse2 only appends, so a caller wanting a fresh answer
// clears first.
void TLastFmParser::Clear() {
    Artists.clear();
    Albums.clear();
    Tracks.clear();
}

// Each doc becomes one suggestion, picked by the first non-empty field. A "track" makes a track
// with its duration, or else an "album" makes an album, or else an artist makes an artist. Docs
// that are not objects, or that have none of these fields, are dropped silently and still count as
// success.
bool TLastFmParser::Parse2(const std::string& json) {
    auto root = ParseJsonLenient(json);
    if (!root) return false;
    const Json* docs = JsonFind(*root, "response.docs");
    if (!docs || !docs->is_array()) return false;
    for (const Json& d : *docs) {
        if (!d.is_object()) continue;
        std::string id = JsonStr(d, "id"), image = JsonStr(d, "image"),
                    artist = JsonStr(d, "artist");
        if (!JsonStr(d, "track").empty()) {
            Tracks.push_back(std::make_unique<TLastFmTrack>(
                TLastFmTrack{id, image, artist, JsonStr(d, "track"), JsonInt(d, "duration")}));
        } else if (!JsonStr(d, "album").empty()) {
            Albums.push_back(std::make_unique<TLastFmAlbum>(
                TLastFmAlbum{id, image, artist, JsonStr(d, "album")}));
        } else if (!artist.empty()) {
            Artists.push_back(std::make_unique<TLastFmArtist>(TLastFmArtist{id, image, artist}));
        }
    }
    return true;
}

// The text is trimmed through a glib copy, which is freed once encoded. Any '&' the encoding
// leaves becomes "%26", so it cannot end the q parameter early.
std::string AutocompleteUrl(const std::string& ruBase, const std::string& text) {
    gchar* t = g_strstrip(g_strdup(text.c_str()));
    std::string q = UrlEncodeStrict(t);
    g_free(t);
    for (size_t p; (p = q.find('&')) != std::string::npos;)
        q.replace(p, 1, "%26");
    return ruBase + "/search/autocomplete?q=" + q;
}

} // namespace zrv
