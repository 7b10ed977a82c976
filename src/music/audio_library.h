// What the player needs of an audio library: URL streams, positions in decoded bytes, volume, FFT.
#pragma once

#include <cstdint>
#include <string>

namespace zrv {

// Decoded PCM at 44 100 Hz, 16-bit stereo: the unit of every position and length.
inline constexpr double kAudioBytesPerSecond = 176400.0;

using TAudioHandle = uint32_t; // 0 means "no stream"; calls with it fail harmlessly

// Stopped: never started, freed, or played to its end. Failed: the stream broke
// (a dropped connection, a decoder error); it stays Failed until freed.
enum class TChannelState { Stopped = 0, Playing = 1, Stalled = 2, Paused = 3, Failed = 4 };

inline constexpr int kFFTValues = 512; // magnitudes 0.0 .. 1.0; buffers hold one more

// The rules every library keeps:
// - Main loop only: every call comes from the main thread; the library reads what its
//   streaming threads report when it is asked (ChannelIsActive), so nothing calls back.
// - Opening: StreamCreateURL blocks until the stream has prerolled (its first audio is
//   decoded, ready to play) or failed, or the library's time limit ran out; the stream
//   is paused until ChannelPlay. A stream that does not open gives 0 and no handle.
// - End of track: the stream plays out and ChannelIsActive says Stopped; its position
//   stays at the length, and ChannelPlay refuses until a seek moves it back.
// - Error: a stream that breaks while it plays says Failed, never Stopped, so a dropped
//   connection is not taken for the end of the track; ChannelError keeps the library's
//   own reason. A failed stream neither plays nor seeks again: free it.
// - A freed handle (and 0) is no stream: calls with it fail harmlessly (false, 0,
//   Stopped, silence) and the handle is not given out again soon after.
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
    // Why the stream failed, in the library's words; empty while it has not.
    virtual std::string ChannelError(TAudioHandle h) = 0;
    // Fills kFFTValues + 1 floats; false (and zeros) without a stream.
    virtual bool ChannelGetFFT(TAudioHandle h, float* data) = 0;
};

} // namespace zrv
