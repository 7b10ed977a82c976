// The audio library on GStreamer: one playbin per stream, its spectrum from a tap on the sink.
#pragma once

#include <gst/gst.h>

#include <gst/audio/audio.h>

#include <map>
#include <memory>
#include <mutex>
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
    bool ChannelGetFFT(TAudioHandle h, float* data) override;

    // How long opening a stream may hold the caller.
    unsigned openTimeoutMs = 20000;
    // The sink the last stream got ("autoaudiosink" or "fakesink").
    std::string sinkName;

    // The latest decoded samples, mixed to mono; written by the streaming thread as buffers
    // reach the sink, read on the caller's thread when a spectrum is asked for.
    struct Tap {
        std::mutex lock;
        GstAudioInfo info{};
        bool known = false;                // `info` holds the negotiated format
        float ring[kSpectrumSamples] = {}; // oldest sample at `next`
        int next = 0;
        uint64_t written = 0; // samples so far: tells new data from old
        void Take(GstBuffer* buffer);
        void Latest(float* samples, uint64_t& stamp);
    };

private:
    struct Stream {
        GstElement* pipeline = nullptr;
        bool ended = false;
        bool failed = false;
        bool buffering = false;
        std::unique_ptr<Tap> tap;
        uint64_t fftStamp = ~uint64_t(0); // what `fft` was made from
        std::vector<float> fft;
    };
    std::map<TAudioHandle, Stream> streams_;
    TAudioHandle next_ = 1;
    bool inited_ = false;
    Stream* Get(TAudioHandle h);
    void Drain(Stream& s); // reads what the bus has for us
    GstElement* MakeSink();
};

} // namespace zrv
