// A scripted audio library for the player's logic: streams open or fail by URL, and the test moves
// them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "music/audio_library.h"

namespace zrv::test {

class FakeAudioLibrary : public TAudioLibrary {
public:
    struct Stream {
        std::string url;
        // Lengths and positions are byte counts; this default reads as 3:20 in the player tests,
        // which use 176400 bytes per second of play.
        uint64_t length = 176400 * 200; // 200 s
        uint64_t position = 0;
        TChannelState state = TChannelState::Stopped;
        float volume = 1.0f;
        std::string error;
    };

    bool initOk = true;
    int inits = 0;
    std::set<std::string> failing{""}; // URLs that do not open
    // This also holds URLs listed in failing, because each URL is recorded before the failure
    // check.
    std::vector<std::string> opened;   // every URL asked for, in order
    std::map<TAudioHandle, Stream> streams;
    // Each accepted seek's byte target, in order; a seek refused on a missing or failed stream is
    // not recorded.
    std::vector<uint64_t> seeks;
    float fft = 0.0f; // what every FFT value reads
    // Starts at 1 and only grows, so a created stream never gets 0, which is the value
    // StreamCreateURL returns for a failing URL, and a freed handle is never handed out again.
    TAudioHandle next = 1;

    // Returns nullptr for a handle never created or already freed; each channel call below checks
    // this before it touches a stream.
    Stream* Get(TAudioHandle h) {
        auto it = streams.find(h);
        return it == streams.end() ? nullptr : &it->second;
    }
    // The only open stream's URL ("" when none).
    std::string Playing() {
        for (auto& [h, s] : streams)
            if (s.state == TChannelState::Playing) return s.url;
        return "";
    }
    // Puts each stream at its end and stops it, which is how a finished track looks to the player;
    // ChannelPlay then refuses the stream until a seek moves its position back.
    void EndAll() {
        for (auto& [h, s] : streams) {
            s.position = s.length;
            s.state = TChannelState::Stopped;
        }
    }

    // Every open stream breaks off where it is, as a dropped connection does.
    void FailAll(const std::string& why) {
        for (auto& [h, s] : streams) {
            s.state = TChannelState::Failed;
            s.error = why;
        }
    }

    bool Init() override {
        ++inits;
        return initOk;
    }
    void Start() override {}
    TAudioHandle StreamCreateURL(const std::string& url) override {
        opened.push_back(url);
        if (failing.count(url)) return 0;
        Stream s;
        s.url = url;
        s.state = TChannelState::Stopped;
        streams[next] = s;
        return next++;
    }
    void StreamFree(TAudioHandle h) override { streams.erase(h); }
    uint64_t ChannelGetLength(TAudioHandle h) override { return Get(h) ? Get(h)->length : 0; }
    uint64_t ChannelGetPosition(TAudioHandle h) override { return Get(h) ? Get(h)->position : 0; }
    double ChannelBytes2Seconds(TAudioHandle, uint64_t bytes) override {
        return double(bytes) / kAudioBytesPerSecond;
    }
    bool ChannelSetPosition(TAudioHandle h, uint64_t bytes) override {
        // A failed stream accepts no seek, so the player cannot rewind it and play it again.
        if (!Get(h) || Get(h)->state == TChannelState::Failed) return false;
        seeks.push_back(bytes);
        Get(h)->position = bytes;
        return true;
    }
    bool ChannelSetVolume(TAudioHandle h, float v) override {
        if (!Get(h)) return false;
        Get(h)->volume = v;
        return true;
    }
    bool ChannelPlay(TAudioHandle h) override {
        if (!Get(h) || Get(h)->state == TChannelState::Failed) return false;
        if (Get(h)->position >= Get(h)->length) return false; // ended: needs a seek first
        Get(h)->state = TChannelState::Playing;
        return true;
    }
    bool ChannelPause(TAudioHandle h) override {
        if (!Get(h)) return false;
        Get(h)->state = TChannelState::Paused;
        return true;
    }
    // An unknown or freed handle reads as Stopped, not Failed.
    TChannelState ChannelIsActive(TAudioHandle h) override {
        return Get(h) ? Get(h)->state : TChannelState::Stopped;
    }
    std::string ChannelError(TAudioHandle h) override { return Get(h) ? Get(h)->error : ""; }
    // A live handle gets fft in each slot and a missing one gets zeros, and the return value tells
    // which; after a stop the zeros let the player's bars fall.
    bool ChannelGetFFT(TAudioHandle h, float* data) override {
        for (int i = 0; i <= kFFTValues; ++i)
            data[i] = Get(h) ? fft : 0.0f;
        return Get(h) != nullptr;
    }
};

} // namespace zrv::test
