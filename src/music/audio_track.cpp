// JSON form of a VK audio track as the playlist file keeps it.
#include "music/audio_track.h"

#include "core/json_path.h"

namespace zrv {

void WriteAudioTrack(const TVKAudioTrack& track, Json& obj) {
    if (!obj.is_object()) obj = Json::object();
    obj["Artist"] = track.Artist;
    obj["Title"] = track.Title;
    if (!track.ID.empty()) obj["ID"] = track.ID;
    if (track.Duration != 0) obj["Duration"] = track.Duration;
    if (!track.URL.empty()) obj["URL"] = track.URL;
}

void ReadAudioTrack(const Json& value, TVKAudioTrack& track) {
    if (!value.is_object()) return;
    track.Artist = JsonStr(value, "Artist");
    track.Title = JsonStr(value, "Title");
    track.ID = JsonStr(value, "ID");
    track.Duration = JsonInt(value, "Duration");
    track.URL = JsonStr(value, "URL");
}

} // namespace zrv
