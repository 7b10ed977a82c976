// Ranking of VK candidates: title, artist and duration each give up to two points.
#include "music/vk_ranker.h"

#include <glib.h>

#include <cstdlib>

namespace zrv {

// Text that is not valid UTF-8 comes back unchanged, because the GLib lower-casing needs valid
// input; otherwise GLib's newly allocated copy is taken into a std::string and freed.
std::string LowerText(const std::string& text) {
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return text;
    gchar* low = g_utf8_strdown(text.data(), gssize(text.size()));
    std::string out(low);
    g_free(low);
    return out;
}

namespace {

// Both sides are lower-cased first, so "Intro" against "intro" gives 2, and "intro" against "Intro
// (live)" gives 1. An empty wanted text scores 1 only by being equal to an empty one.
int TextScore(const std::string& want, const std::string& have) {
    std::string w = LowerText(want), h = LowerText(have);
    if (w == h) return 2;
    if (!w.empty() && h.find(w) != std::string::npos) return 1;
    return 0;
}

int DurationScore(int want, int have) {
    if (want == have) return 2;
    // Within five seconds counts half: 200 against 204 gives 1, against 206 gives 0. The
    // subtraction is done in long long so it cannot overflow int.
    return std::llabs((long long)have - want) <= 5 ? 1 : 0;
}

} // namespace

void TVKRanker::SetRanks(const TVKAudioTrack& prototype, const TVKAudioTracks& tracks) {
    Ranks.assign(tracks.size(), 0);
    for (size_t i = 0; i < tracks.size(); ++i)
        Ranks[i] = TextScore(prototype.Title, tracks[i].Title) +
                   TextScore(prototype.Artist, tracks[i].Artist) +
                   DurationScore(prototype.Duration, tracks[i].Duration);
}

int TVKRanker::GetTopRanked(const TVKAudioTrack& prototype, const TVKAudioTracks& tracks) {
    SetRanks(prototype, tracks);
    int best = -1;
    for (size_t i = 0; i < Ranks.size(); ++i)
        if (best < 0 || Ranks[i] > Ranks[size_t(best)]) best = int(i);
    return best >= 0 && Ranks[size_t(best)] >= 2 ? best : -1;
}

} // namespace zrv
