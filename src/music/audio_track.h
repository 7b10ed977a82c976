// The plain records every piece of music travels in: VK tracks, catalogue albums and their JSON
// form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/json_file.h"

namespace zrv {

struct TVKAudioTrack {
    std::string ID;       // "owner_audio", possibly with a leading minus; empty when unknown
    int32_t Duration = 0; // whole seconds, 0 when unknown
    std::string URL;      // direct MP3 address, empty until a search supplied one
    std::string Title;
    std::string Artist;
    bool NotFound = false; // set by the player only; never stored
};

using TVKAudioTracks = std::vector<TVKAudioTrack>;

struct TMusicTrack {
    int32_t number = 0;
    int32_t duration = 0;
    std::string title;
    std::string trackartist;
};

struct TMusicAlbum {
    std::string title;
    std::string imagesrc;
    std::string tracklisturl;
    int32_t year = 0;
    std::string relizedate;
    int32_t trackcount = 0;
    std::vector<TMusicTrack> tracks;
};

// What happens to a track once the VK finder has looked it up.
enum TVKAudioDestination {
    vmdPlay = 0,
    vmdToPlayList = 1,
    vmdDownload = 2,
    vmdUpdateUrl = 3,
    vmdDownloadAlbum = 4,
};

enum TTrackCommand { tcPlay = 0, tcDownload = 1, tcToPlaylist = 2 };
enum TAlbumCommand { acDownload = 0, acToPlaylist = 1 };

using TVKMusicEvent = std::function<void(void* sender, const std::string& url,
                                         const std::string& artist, const std::string& title)>;
using TVKNewTrackEvent =
    std::function<void(void* sender, const std::string& artist, const std::string& title)>;
using TBadUrlEvent = std::function<void(void* sender, const TVKAudioTrack& audio, int trackN)>;
using TTrackFoundEvent = std::function<void(void* sender, const TVKAudioTrack& NewTrack,
                                            TVKAudioDestination dest, int Tag)>;
using TTrackCommandEvent =
    std::function<void(void* sender, int TrackN, int AlbumN, TTrackCommand Command)>;
using TAlbumCommandEvent = std::function<void(void* sender, int AlbumN, TAlbumCommand Command)>;

// Puts Artist and Title, then ID, Duration and URL when they are set, into `obj`.
void WriteAudioTrack(const TVKAudioTrack& track, Json& obj);
// Reads the members back from an object; anything else leaves `track` as it is.
void ReadAudioTrack(const Json& value, TVKAudioTrack& track);

} // namespace zrv
