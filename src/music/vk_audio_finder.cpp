// The lookup queue: one id request per run, then one search per queued track a second apart.
#include "music/vk_audio_finder.h"

namespace zrv {

TVKAudioFinder::TVKAudioFinder(std::string vkBase, TCookieSource cookies)
    : Parser(std::make_unique<TVKParser>(std::move(vkBase), std::move(cookies))),
      Ranker(std::make_unique<TVKRanker>()) {
    Parser->onGetCurrentId = [this](TVKParser*) { GotId(); };
    Parser->onSearchMusic = [this](TVKParser*) { GotResult(); };
    Parser->onError = [this](TVKParser*) { FailRun(); };
    DelayTimer.onTimer = [this](TZrvTimer* t) {
        t->setEnabled(false);
        NextSearch();
    };
    StepTimer.onTimer = [this](TZrvTimer*) {
        Parser->Abort();
        FailRun();
    };
}

TVKAudioFinder::~TVKAudioFinder() {
    DelayTimer.setEnabled(false);
    StepTimer.setEnabled(false);
}

void TVKAudioFinder::SearchTrack(const TVKAudioTrack& track, TVKAudioDestination dest,
                                 int32_t Tag) {
    auto e = std::make_unique<TVKAudioQueueElem>();
    e->track = track;
    e->dest = dest;
    e->tag = Tag;
    TrackQueue.push_back(std::move(e));
    StartQueue();
}

void TVKAudioFinder::SearchTracks(const TVKAudioTracks& tracks, TVKAudioDestination dest) {
    for (const auto& t : tracks)
        SearchTrack(t, dest, -1);
}

void TVKAudioFinder::StartQueue() {
    if (QueueStarted) return;
    QueueStarted = true;
    ++run_;
    StepTimer.setEnabled(true);
    Parser->getCurrentId();
}

// The lookups stay queued; the next SearchTrack or StartQueue serves them.
void TVKAudioFinder::EndRun() {
    QueueStarted = false;
    ++run_;
    DelayTimer.setEnabled(false);
    StepTimer.setEnabled(false);
}

// A play lookup is wanted now or never: served by a later run, minutes after a network blip, it
// would start music the user has long given up on (an entry's fresh URL plays its row as well).
// Downloads keep their place and go on with the next run.
void TVKAudioFinder::FailRun() {
    EndRun();
    std::erase_if(TrackQueue, [](const std::unique_ptr<TVKAudioQueueElem>& e) {
        return e->dest == vmdPlay || e->dest == vmdUpdateUrl;
    });
}

void TVKAudioFinder::ClearQueue() {
    EndRun();
    TrackQueue.clear();
}

void TVKAudioFinder::GotId() {
    StepTimer.setEnabled(false);
    if (!QueueStarted) return;
    if (Parser->vkid == -1) {
        EndRun();
        if (onNeedAuth) onNeedAuth(this);
        return;
    }
    NextSearch();
}

void TVKAudioFinder::NextSearch() {
    if (TrackQueue.empty()) {
        EndRun();
        return;
    }
    const TVKAudioTrack& head = TrackQueue.front()->track;
    StepTimer.setEnabled(true);
    Parser->searchMusic(head.Artist + " - " + head.Title);
}

void TVKAudioFinder::GotResult() {
    StepTimer.setEnabled(false);
    if (!QueueStarted || TrackQueue.empty()) return; // cleared meanwhile: the answer is dropped
    std::unique_ptr<TVKAudioQueueElem> head = std::move(TrackQueue.front());
    TrackQueue.pop_front();
    int best = Ranker->GetTopRanked(head->track, Parser->MusicSearchResult);
    if (best >= 0) {
        const TVKAudioTrack& c = Parser->MusicSearchResult[size_t(best)];
        head->track.Artist = c.Artist;
        head->track.Title = c.Title;
        head->track.ID = c.ID;
        head->track.URL = c.URL;
        head->track.Duration = c.Duration;
    }
    unsigned run = run_;
    if (onTrackFound) onTrackFound(this, head->track, head->dest, head->tag);
    if (run != run_) return; // the handler cleared the queue or restarted the run
    if (TrackQueue.empty())
        EndRun();
    else
        DelayTimer.setEnabled(true);
}

} // namespace zrv
