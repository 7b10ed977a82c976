// GStreamer behind the player's audio calls. Positions are counted in decoded
// bytes at 44.1 kHz 16-bit stereo, as the player's seek bar expects. The bus is
// read by the caller on the main loop, so no GStreamer thread reaches our code.
#include "platform/gst/gst_audio_library.h"

#include <algorithm>
#include <cmath>

namespace zrv {

namespace {

uint64_t NsToBytes(gint64 ns) {
    if (ns <= 0) return 0;
    return uint64_t(double(ns) * kAudioBytesPerSecond / double(GST_SECOND)) & ~uint64_t(3);
}

gint64 BytesToNs(uint64_t bytes) {
    return gint64(double(bytes) / kAudioBytesPerSecond * double(GST_SECOND));
}

} // namespace

TGstAudioLibrary::TGstAudioLibrary() = default;

TGstAudioLibrary::~TGstAudioLibrary() {
    for (auto& [h, s] : streams_) {
        gst_element_set_state(s.pipeline, GST_STATE_NULL);
        gst_object_unref(s.pipeline);
    }
}

bool TGstAudioLibrary::Init() {
    if (!inited_) inited_ = gst_init_check(nullptr, nullptr, nullptr);
    if (!inited_) return false;
    GstElementFactory* pb = gst_element_factory_find("playbin");
    if (!pb) return false;
    gst_object_unref(pb);
    return true;
}

// A real output when the machine has one; otherwise a clocked fake sink, so
// the stream still runs at its own pace.
GstElement* TGstAudioLibrary::MakeSink() {
    GstElement* sink = gst_element_factory_make("autoaudiosink", nullptr);
    if (sink) {
        if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
            gst_element_set_state(sink, GST_STATE_NULL);
            sinkName = "autoaudiosink";
            return sink;
        }
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    sink = gst_element_factory_make("fakesink", nullptr);
    if (sink) g_object_set(sink, "sync", TRUE, nullptr);
    sinkName = "fakesink";
    return sink;
}

TAudioHandle TGstAudioLibrary::StreamCreateURL(const std::string& url) {
    if (!inited_ || url.empty() || !gst_uri_is_valid(url.c_str())) return 0;
    GstElement* pipe = gst_element_factory_make("playbin", nullptr);
    if (!pipe) return 0;
    // Audio only: no video or subtitle branches.
    g_object_set(pipe, "uri", url.c_str(), "flags", 0x12 /* audio, software volume */, nullptr);
    if (GstElement* spectrum = gst_element_factory_make("spectrum", nullptr)) {
        g_object_set(spectrum, "bands", guint(kFFTValues), "threshold", -90, "interval",
                     guint64(30 * GST_MSECOND), "post-messages", TRUE, "message-magnitude", TRUE,
                     nullptr);
        g_object_set(pipe, "audio-filter", spectrum, nullptr);
    }
    if (GstElement* sink = MakeSink()) g_object_set(pipe, "audio-sink", sink, nullptr);

    gst_element_set_state(pipe, GST_STATE_PAUSED);
    GstBus* bus = gst_element_get_bus(pipe);
    bool ok = false;
    gint64 deadline = g_get_monotonic_time() + gint64(openTimeoutMs) * 1000;
    for (;;) {
        gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0) break;
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, GstClockTime(left) * 1000,
            GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!m) break;
        GstMessageType t = GST_MESSAGE_TYPE(m);
        gst_message_unref(m);
        if (t == GST_MESSAGE_ASYNC_DONE) ok = true;
        break;
    }
    gst_object_unref(bus);
    if (!ok) {
        gst_element_set_state(pipe, GST_STATE_NULL);
        gst_object_unref(pipe);
        return 0;
    }
    TAudioHandle h = next_++;
    if (next_ == 0) next_ = 1;
    Stream s;
    s.pipeline = pipe;
    s.fft.assign(kFFTValues + 1, 0.0f);
    streams_[h] = std::move(s);
    return h;
}

TGstAudioLibrary::Stream* TGstAudioLibrary::Get(TAudioHandle h) {
    auto it = streams_.find(h);
    return it == streams_.end() ? nullptr : &it->second;
}

void TGstAudioLibrary::StreamFree(TAudioHandle h) {
    Stream* s = Get(h);
    if (!s) return;
    gst_element_set_state(s->pipeline, GST_STATE_NULL);
    gst_object_unref(s->pipeline);
    streams_.erase(h);
}

void TGstAudioLibrary::Drain(Stream& s) {
    GstBus* bus = gst_element_get_bus(s.pipeline);
    while (GstMessage* m = gst_bus_pop(bus)) {
        switch (GST_MESSAGE_TYPE(m)) {
        case GST_MESSAGE_EOS:
            s.ended = true;
            break;
        case GST_MESSAGE_ERROR:
            s.failed = true;
            break;
        case GST_MESSAGE_BUFFERING: {
            gint pct = 100;
            gst_message_parse_buffering(m, &pct);
            s.buffering = pct < 100;
            break;
        }
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* st = gst_message_get_structure(m);
            if (st && gst_structure_has_name(st, "spectrum")) {
                const GValue* mags = gst_structure_get_value(st, "magnitude");
                guint n = mags ? gst_value_list_get_size(mags) : 0;
                for (guint i = 0; i < n && i < guint(kFFTValues); ++i) {
                    float db = g_value_get_float(gst_value_list_get_value(mags, i));
                    // dB below full scale to a 0..1 amplitude; the floor reads as silence.
                    s.fft[i] = db <= -90.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
                }
            }
            break;
        }
        default:
            break;
        }
        gst_message_unref(m);
    }
    gst_object_unref(bus);
}

uint64_t TGstAudioLibrary::ChannelGetLength(TAudioHandle h) {
    Stream* s = Get(h);
    gint64 d = 0;
    if (!s || !gst_element_query_duration(s->pipeline, GST_FORMAT_TIME, &d)) return 0;
    return NsToBytes(d);
}

uint64_t TGstAudioLibrary::ChannelGetPosition(TAudioHandle h) {
    Stream* s = Get(h);
    gint64 p = 0;
    if (!s) return 0;
    if (s->ended) return ChannelGetLength(h);
    if (!gst_element_query_position(s->pipeline, GST_FORMAT_TIME, &p)) return 0;
    return NsToBytes(p);
}

double TGstAudioLibrary::ChannelBytes2Seconds(TAudioHandle, uint64_t bytes) {
    return double(bytes) / kAudioBytesPerSecond;
}

bool TGstAudioLibrary::ChannelSetPosition(TAudioHandle h, uint64_t bytes) {
    Stream* s = Get(h);
    if (!s) return false;
    bool ok = gst_element_seek_simple(s->pipeline, GST_FORMAT_TIME,
                                      GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      BytesToNs(bytes));
    if (ok) s->ended = false;
    return ok;
}

bool TGstAudioLibrary::ChannelSetVolume(TAudioHandle h, float volume) {
    Stream* s = Get(h);
    if (!s) return false;
    g_object_set(s->pipeline, "volume", double(std::clamp(volume, 0.0f, 1.0f)), nullptr);
    return true;
}

bool TGstAudioLibrary::ChannelPlay(TAudioHandle h) {
    Stream* s = Get(h);
    if (!s || s->failed) return false;
    Drain(*s);
    if (s->ended) return false; // like a channel that ran out: seek back first
    return gst_element_set_state(s->pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool TGstAudioLibrary::ChannelPause(TAudioHandle h) {
    Stream* s = Get(h);
    if (!s) return false;
    return gst_element_set_state(s->pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

TChannelState TGstAudioLibrary::ChannelIsActive(TAudioHandle h) {
    Stream* s = Get(h);
    if (!s) return TChannelState::Stopped;
    Drain(*s);
    if (s->ended || s->failed) return TChannelState::Stopped;
    GstState cur = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(s->pipeline, &cur, &pending, 0);
    GstState target = pending != GST_STATE_VOID_PENDING ? pending : cur;
    if (target == GST_STATE_PLAYING)
        return s->buffering ? TChannelState::Stalled : TChannelState::Playing;
    if (target == GST_STATE_PAUSED) return TChannelState::Paused;
    return TChannelState::Stopped;
}

bool TGstAudioLibrary::ChannelGetFFT(TAudioHandle h, float* data) {
    Stream* s = Get(h);
    if (!s) {
        std::fill(data, data + kFFTValues + 1, 0.0f);
        return false;
    }
    Drain(*s);
    std::copy(s->fft.begin(), s->fft.end(), data);
    return true;
}

} // namespace zrv
