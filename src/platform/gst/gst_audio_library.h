// The audio library on GStreamer: one playbin per stream with a spectrum filter.
#pragma once

#include <gst/gst.h>

#include <map>
#include <vector>

#include "music/audio_library.h"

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

private:
    struct Stream {
        GstElement* pipeline = nullptr;
        bool ended = false;
        bool failed = false;
        bool buffering = false;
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
