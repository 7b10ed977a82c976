// Scores VK search results against the wanted track and picks the best one.
#pragma once

#include <vector>

#include "music/audio_track.h"

namespace zrv {

// Lower-cases by Unicode rules, so Cyrillic letters fold as well as Latin ones.
std::string LowerText(const std::string& text);

class TVKRanker {
public:
    std::vector<int32_t> Ranks; // one score (0..6) per candidate of the last ranking

    void SetRanks(const TVKAudioTrack& prototype, const TVKAudioTracks& tracks);
    // Index of the first candidate with the highest score when it is at least 2; -1 otherwise.
    int GetTopRanked(const TVKAudioTrack& prototype, const TVKAudioTracks& tracks);
};

} // namespace zrv
