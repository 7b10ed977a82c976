// A queue of VK audio lookups, worked one at a time with a pause between searches.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/timer.h"
#include "music/audio_track.h"
#include "music/vk_parser.h"
#include "music/vk_ranker.h"

namespace zrv {

struct TVKAudioQueueElem {
    TVKAudioTrack track; // the wanted track; it becomes the answer
    TVKAudioDestination dest = vmdPlay;
    int32_t tag = -1;
};

class TVKAudioFinder {
public:
    TVKAudioFinder(std::string vkBase, TCookieSource cookies);
    ~TVKAudioFinder();
    TVKAudioFinder(const TVKAudioFinder&) = delete;
    TVKAudioFinder& operator=(const TVKAudioFinder&) = delete;

    void SearchTrack(const TVKAudioTrack& track, TVKAudioDestination dest, int32_t Tag);
    void SearchTracks(const TVKAudioTracks& tracks, TVKAudioDestination dest);
    void StartQueue();
    void ClearQueue();

    bool QueueStarted = false;
    std::deque<std::unique_ptr<TVKAudioQueueElem>> TrackQueue;
    TZrvTimer DelayTimer{1000, false};
    // A step (cookies, id answer, search answer) that takes longer ends the run,
    // so a lost answer never blocks later lookups.
    TZrvTimer StepTimer{45000, false};
    std::unique_ptr<TVKParser> Parser;
    std::unique_ptr<TVKRanker> Ranker;

    TTrackFoundEvent onTrackFound;
    std::function<void(TVKAudioFinder*)> onNeedAuth;

private:
    unsigned run_ = 0; // changes whenever a run starts or is cleared
    void GotId();
    void NextSearch();
    void GotResult();
    void EndRun();
    void FailRun(); // a request failed or a step timed out
};

} // namespace zrv
