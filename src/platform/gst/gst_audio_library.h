// The audio library on GStreamer: one playbin per stream, its spectrum from a tap on the sink.
#pragma once

#include <gst/gst.h>

#include <gst/audio/audio.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "music/audio_library.h"
#include "music/spectrum.h"

namespace zrv {

class TGstAudioLibrary : public TAudioLibrary {
public:
    TGstAudioLibrary();
    ~TGstAudioLibrary() override;

    bool Init() override;
    void Start() override {}
    TAudioHandle StreamCreateURL(const std::string& url) override;
    void StreamFree(TAudioHandle h) override;
    uint64_t ChannelGetLength(TAudioHandle h) override;
    uint64_t ChannelGetPosition(TAudioHandle h) override;
    double ChannelBytes2Seconds(TAudioHandle h, uint64_t bytes) override;
    bool ChannelSetPosition(TAudioHandle h, uint64_t bytes) override;
    bool ChannelSetVolume(TAudioHandle h, float volume) override;
    bool ChannelPlay(TAudioHandle h) override;
    bool ChannelPause(TAudioHandle h) override;
    TChannelState ChannelIsActive(TAudioHandle h) override;
    std::string ChannelError(TAudioHandle h) override;
    bool ChannelGetFFT(TAudioHandle h, float* data) override;

    // How long opening a stream may hold the caller.
    unsigned openTimeoutMs = 20000;
    // The sink the last stream got ("autoaudiosink" or "fakesink").
    std::string sinkName;

    // Decoders hand over about this much audio at a time: each buffer costs every streaming
    // thread on the way a wake-up, so a tenth of a second per buffer instead of one MP3 frame
    // (26 ms) saves three quarters of them. Volume changes reach the ear this much later.
    static constexpr gint64 kDecoderChunkNs = 100 * GST_MSECOND;

    // The decoded samples of the last ~0.7 s, mixed to mono, and the stream time they end at;
    // written by the streaming thread as buffers reach the sink (ahead of when they are heard),
    // read on the caller's thread when a spectrum is asked for.
    struct Tap {
        static constexpr int kRing = 1 << 15;
        std::mutex lock;
        GstAudioInfo info{};
        bool known = false; // `info` holds the negotiated format
        GstSegment segment{};
        bool haveSegment = false;
        std::unique_ptr<float[]> ring{new float[kRing]()}; // sample n at n % kRing
        uint64_t written = 0;                              // samples since the last segment
        gint64 endTime = -1;     // stream time just after sample `written` - 1; -1: unknown
        uint64_t generation = 0; // counts segments, so stamps of old data never match new ones
        void Take(GstBuffer* buffer);
        void NewSegment(const GstSegment& s);
        // The kSpectrumSamples samples that end where the stream is heard (`position`, stream
        // time in ns; negative: the newest ones), and a stamp that changes with them.
        void Window(gint64 position, float* samples, uint64_t& stamp);
    };

private:
    struct Stream {
        GstElement* pipeline = nullptr;
        bool ended = false;
        bool failed = false;
        std::string error; // GStreamer's message for the failure
        bool buffering = false;
        std::unique_ptr<Tap> tap;
        uint64_t fftStamp = ~uint64_t(0); // what `fft` was made from
        // The heard position as last asked of the pipeline, and when: between two questions
        // it is counted on by the monotonic clock while playing (asking costs more than the
        // whole spectrum).
        bool playing = false;
        gint64 heardNs = -1, heardAt = 0;
        std::vector<float> fft;
    };
    std::map<TAudioHandle, Stream> streams_;
    TAudioHandle next_ = 1;
    bool inited_ = false;
    Stream* Get(TAudioHandle h);
    void Drain(Stream& s); // reads what the bus has for us
    gint64 HeardPosition(Stream& s);
    GstElement* MakeSink();
};

} // namespace zrv
