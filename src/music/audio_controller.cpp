// Catalogue tracks get their VK addresses through the finder and go where the user sent them.
#include "music/audio_controller.h"

namespace zrv {

TAudioController::TAudioController(std::string vkBase, TCookieSource cookies)
    : AudioFinder(std::make_unique<TVKAudioFinder>(std::move(vkBase), std::move(cookies))) {
    // The finder is owned here and its callbacks point back at this controller.
    AudioFinder->onTrackFound = [this](void* s, const TVKAudioTrack& t, TVKAudioDestination d,
                                       int tag) { TrackFound(s, t, d, tag); };
    AudioFinder->onNeedAuth = [this](TVKAudioFinder*) { NeedAuth(); };
}

TAudioController::~TAudioController() {
    // The player and view hold handlers that capture this; clearing them keeps later calls off a
    // destroyed controller.
    if (Player) Player->onBadURL = nullptr;
    if (AlbumView) {
        AlbumView->onTrackCommand = nullptr;
        AlbumView->onAlbumCommand = nullptr;
    }
}

void TAudioController::setAlbums(TAlbumCommandSource* View, TAlbumsModel* Model) {
    AlbumView = View;
    AlbumsModel = Model;
    // A null view only records the model and view pointers; no handlers are bound.
    if (!View) return;
    View->onTrackCommand = [this](void* s, int t, int a, TTrackCommand c) {
        TrackCommand(s, t, a, c);
    };
    View->onAlbumCommand = [this](void* s, int a, TAlbumCommand c) { AlbumCommand(s, a, c); };
}

void TAudioController::setPlayer(TPlay_Frame* _Player) {
    Player = _Player;
    if (Player)
        Player->onBadURL = [this](void* s, const TVKAudioTrack& a, int n) { BadURL(s, a, n); };
}

const TMusicAlbum* TAudioController::Album(int AlbumN) const {
    // Null without a model or for an index outside the album list.
    if (!AlbumsModel || AlbumN < 0 || size_t(AlbumN) >= AlbumsModel->Albums.size()) return nullptr;
    return &AlbumsModel->Albums[size_t(AlbumN)];
}

TVKAudioTrack TAudioController::CatalogueTrack(const TMusicTrack& t) const {
    TVKAudioTrack v;
    // Empty artist when no model is bound.
    v.Artist = AlbumsModel ? AlbumsModel->Atrist : "";
    v.Title = t.title;
    v.Duration = t.duration;
    return v;
}

void TAudioController::TrackCommand(void*, int TrackN, int AlbumN, TTrackCommand Command) {
    const TMusicAlbum* a = Album(AlbumN);
    // Track and album indexes outside the model are ignored.
    if (!a || TrackN < 0 || size_t(TrackN) >= a->tracks.size()) return;
    TVKAudioTrack track = CatalogueTrack(a->tracks[size_t(TrackN)]);
    switch (Command) {
    case tcToPlaylist:
        if (Player) Player->AddTrackFull(track); // its URL is looked up when it first plays
        break;
    case tcPlay:
        // Tag -1: a single play or download is not tied to a player or album slot.
        AudioFinder->SearchTrack(track, vmdPlay, -1);
        break;
    case tcDownload:
        AudioFinder->SearchTrack(track, vmdDownload, -1);
        break;
    }
}

void TAudioController::AlbumCommand(void*, int AlbumN, TAlbumCommand Command) {
    const TMusicAlbum* a = Album(AlbumN);
    if (!a) return;
    // Adding to the playlist needs no lookups, so it bypasses the album download run entirely.
    if (Command == acToPlaylist) {
        if (Player)
            for (const auto& t : a->tracks)
                Player->AddTrackFull(CatalogueTrack(t));
        return;
    }
    if (DLAlbumWork) {
        // One album is prepared at a time. A run that failed (a network blip) left that album's
        // lookups queued with nothing to set them going: the user's next album command does.
        if (!AudioFinder->QueueStarted) AudioFinder->StartQueue();
        return;
    }
    // An album without tracks would never complete and would block every later album.
    if (a->tracks.empty()) return;
    DLAlbumWork = true;
    DLAlbum = TDownloadAlbum{};
    DLAlbum.AlbumArtist = AlbumsModel->Atrist;
    DLAlbum.CoverUrl = a->imagesrc;
    for (size_t p; (p = DLAlbum.CoverUrl.find("/serve/34/")) != std::string::npos;)
        DLAlbum.CoverUrl.replace(p, 10, "/serve/500/");
    DLAlbum.Album = a->title;
    DLAlbum.Year = a->year;
    for (const auto& t : a->tracks) {
        TDownloadTrack d;
        d.Tiltle = t.title;
        d.Artist = t.trackartist;
        DLAlbum.Tracks.push_back(d);
    }
    std::vector<TMusicTrack> tracks = a->tracks; // the finder may call back at once
    // Tag i is the track's index in DLAlbum.Tracks, filled in the same order, so TrackFound puts
    // each answer back into its own slot.
    for (size_t i = 0; i < tracks.size(); ++i)
        AudioFinder->SearchTrack(CatalogueTrack(tracks[i]), vmdDownloadAlbum, int32_t(i));
}

void TAudioController::BadURL(void*, const TVKAudioTrack& audio, int trackN) {
    // The player's track number travels as the tag, so UpdateTrack fixes the same entry.
    AudioFinder->SearchTrack(audio, vmdUpdateUrl, trackN);
}

void TAudioController::TrackFound(void*, const TVKAudioTrack& NewTrack, TVKAudioDestination dest,
                                  int Tag) {
    switch (dest) {
    case vmdUpdateUrl:
        if (Player) Player->UpdateTrack(Tag, NewTrack);
        break;
    case vmdDownload:
        if (Downloader) Downloader->AddVKMusic(NewTrack.URL, NewTrack.Artist, NewTrack.Title);
        break;
    case vmdDownloadAlbum:
        // Answers for a run that already ended or was cleared, or with a tag outside the album,
        // are dropped.
        if (!DLAlbumWork || Tag < 0 || size_t(Tag) >= DLAlbum.Tracks.size()) return;
        // A lookup with no URL marks the track NotFound so the album can still complete.
        if (NewTrack.URL.empty())
            DLAlbum.Tracks[size_t(Tag)].NotFound = true;
        else
            DLAlbum.Tracks[size_t(Tag)].Mp3Url = NewTrack.URL;
        CheckAlbumComplete();
        break;
    case vmdPlay:
        if (Player) Player->PlayTrack(NewTrack.URL, NewTrack.Artist, NewTrack.Title);
        break;
    case vmdToPlayList:
        break;
    }
}

void TAudioController::CheckAlbumComplete() {
    // Complete when each track is found or NotFound; for example two URLs and one NotFound out of
    // three complete the album.
    for (const auto& t : DLAlbum.Tracks)
        if (!t.NotFound && t.Mp3Url.empty()) return;
    DLAlbumWork = false;
    // The run is closed and a copy handed over, so a new album command started from AddAlbum can
    // reset DLAlbum without changing what was passed.
    TDownloadAlbum album = DLAlbum;
    if (Downloader) Downloader->AddAlbum(album);
}

void TAudioController::NeedAuth() {
    AudioFinder->ClearQueue();
    // The album's lookups are gone with the queue: let the next album start.
    DLAlbumWork = false;
    // Raised last, so a handler that signs in again finds an empty queue and no album in progress.
    if (onNeedAuth) onNeedAuth(this);
}

} // namespace zrv
