// What the player needs of an audio library: URL streams, positions in decoded bytes, volume, FFT.
#pragma once

#include <cstdint>
#include <string>

namespace zrv {

// Decoded PCM at 44 100 Hz, 16-bit stereo: the unit of every position and length.
inline constexpr double kAudioBytesPerSecond = 176400.0;

using TAudioHandle = uint32_t; // 0 means "no stream"; calls with it fail harmlessly

enum class TChannelState { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3 };

inline constexpr int kFFTValues = 512; // magnitudes 0.0 .. 1.0; buffers hold one more

class TAudioLibrary {
public:
    virtual ~TAudioLibrary() = default;

    // Output ready; false when there is none (the next play tries again).
    virtual bool Init() = 0;
    virtual void Start() = 0;
    // Blocks until the stream has prerolled or failed; 0 on failure.
    virtual TAudioHandle StreamCreateURL(const std::string& url) = 0;
    // Stops and releases a stream.
    virtual void StreamFree(TAudioHandle h) = 0;

    virtual uint64_t ChannelGetLength(TAudioHandle h) = 0;
    virtual uint64_t ChannelGetPosition(TAudioHandle h) = 0;
    virtual double ChannelBytes2Seconds(TAudioHandle h, uint64_t bytes) = 0;
    virtual bool ChannelSetPosition(TAudioHandle h, uint64_t bytes) = 0;
    virtual bool ChannelSetVolume(TAudioHandle h, float volume) = 0; // 0.0 .. 1.0
    virtual bool ChannelPlay(TAudioHandle h) = 0;                    // start or resume
    virtual bool ChannelPause(TAudioHandle h) = 0;
    virtual TChannelState ChannelIsActive(TAudioHandle h) = 0;
    // Fills kFFTValues + 1 floats; false (and zeros) without a stream.
    virtual bool ChannelGetFFT(TAudioHandle h, float* data) = 0;
};

} // namespace zrv
