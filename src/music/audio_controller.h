// Ties the album view, the VK audio finder, the player and the download list together.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "downloads/download_album.h"
#include "music/albums_parser.h"
#include "music/audio_track.h"
#include "music/play_frame.h"
#include "music/vk_audio_finder.h"

namespace zrv {

// What the controller asks of the download list.
class TAudioDownloadTarget {
public:
    virtual ~TAudioDownloadTarget() = default;
    virtual void AddVKMusic(const std::string& url, const std::string& artist,
                            const std::string& title) = 0;
    virtual void AddAlbum(const TDownloadAlbum& album) = 0;
};

// The album view's commands as the controller binds them.
struct TAlbumCommandSource {
    TTrackCommandEvent onTrackCommand;
    TAlbumCommandEvent onAlbumCommand;
};

class TAudioController {
public:
    TAudioController(std::string vkBase, TCookieSource cookies);
    ~TAudioController();
    TAudioController(const TAudioController&) = delete;
    TAudioController& operator=(const TAudioController&) = delete;

    void setAlbums(TAlbumCommandSource* View, TAlbumsModel* Model);
    void setPlayer(TPlay_Frame* _Player);
    void setDownloader(TAudioDownloadTarget* _Downloader) { Downloader = _Downloader; }
    void StartQueue() { AudioFinder->StartQueue(); }

    // Handlers, public so their sources can be bound by hand.
    void TrackCommand(void* Sender, int TrackN, int AlbumN, TTrackCommand Command);
    void AlbumCommand(void* Sender, int AlbumN, TAlbumCommand Command);
    void BadURL(void* Sender, const TVKAudioTrack& audio, int trackN);
    void TrackFound(void* Sender, const TVKAudioTrack& NewTrack, TVKAudioDestination dest, int Tag);
    void NeedAuth();

    // The catalogue track as it is searched: under the shown artist, not its own.
    TVKAudioTrack CatalogueTrack(const TMusicTrack& t) const;

    std::unique_ptr<TVKAudioFinder> AudioFinder;
    TAlbumsModel* AlbumsModel = nullptr;
    TAlbumCommandSource* AlbumView = nullptr;
    TPlay_Frame* Player = nullptr;
    TAudioDownloadTarget* Downloader = nullptr;
    bool DLAlbumWork = false;
    TDownloadAlbum DLAlbum;
    std::function<void(TAudioController*)> onNeedAuth;

private:
    const TMusicAlbum* Album(int AlbumN) const;
    void CheckAlbumComplete();
};

} // namespace zrv
