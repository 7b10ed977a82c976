// Fuzzes loading playlist.jso: any file content gives a usable player list.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "music/play_frame.h"

namespace {
// An audio library that does nothing: Init reports failure, every stream handle is 0, every
// channel has no length or position and reads as stopped, and the error text is empty, so a player
// can be built and fill its list without any real sound.
class SilentAudio : public zrv::TAudioLibrary {
public:
    bool Init() override { return false; }
    void Start() override {}
    zrv::TAudioHandle StreamCreateURL(const std::string&) override { return 0; }
    void StreamFree(zrv::TAudioHandle) override {}
    uint64_t ChannelGetLength(zrv::TAudioHandle) override { return 0; }
    uint64_t ChannelGetPosition(zrv::TAudioHandle) override { return 0; }
    double ChannelBytes2Seconds(zrv::TAudioHandle, uint64_t) override { return 0; }
    bool ChannelSetPosition(zrv::TAudioHandle, uint64_t) override { return false; }
    bool ChannelSetVolume(zrv::TAudioHandle, float) override { return false; }
    bool ChannelPlay(zrv::TAudioHandle) override { return false; }
    bool ChannelPause(zrv::TAudioHandle) override { return false; }
    zrv::TChannelState ChannelIsActive(zrv::TAudioHandle) override {
        return zrv::TChannelState::Stopped;
    }
    std::string ChannelError(zrv::TAudioHandle) override { return ""; }
    bool ChannelGetFFT(zrv::TAudioHandle, float*) override { return false; }
};
} // namespace

// Each input is written out as a playlist file and loaded into a fresh player; the row count must
// then equal the track list's size, and each row's index must equal its position.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentAudio audio;
    // Static, so the name is built once per process; the process id keeps parallel fuzzing
    // processes from writing to one shared file.
    static std::string file = "/tmp/zrv_fuzz_playlist_" + std::to_string(getpid()) + ".jso";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    zrv::TPlay_Frame player(audio);
    player.LoadPlaylist(file);
    if (player.RowCount() != int(player.TrackList.size())) __builtin_trap();
    for (int i = 0; i < player.RowCount(); ++i)
        if (player.RowItem(i)->index != i) __builtin_trap();
    std::remove(file.c_str());
    // Any ".bad" file beside the playlist is removed as well, so nothing left by one input carries
    // into the next.
    std::remove((file + ".bad").c_str());
    return 0;
}
