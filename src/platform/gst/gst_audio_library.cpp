// GStreamer behind the player's audio calls. Positions are counted in decoded
// bytes at 44.1 kHz 16-bit stereo, as the player's seek bar expects. The bus is
// read by the caller on the main loop; streaming threads reach only the tap (under
// its lock) and the decoder setup.
#include "platform/gst/gst_audio_library.h"
#include "core/log.h"
#include "core/proxy_env.h"
#include "core/url_origin.h"

#include <algorithm>
#include <cstring>

#include "downloads/hls_download.h"
#include "platform/gst/gst_spectrum.h"

namespace zrv {

namespace {

// GStreamer's own words for an error message, with the element that raised it.
std::string ErrorText(GstMessage* m) {
    GError* err = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(m, &err, &debug);
    std::string text = err && err->message ? err->message : "unknown error";
    if (GST_MESSAGE_SRC(m)) text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(m))) + ": " + text;
    // The last line of the details says what went wrong where the message is generic
    // ("Internal data stream error." gets "streaming stopped, reason error (-5)").
    if (debug && *debug) {
        const char* nl = std::strrchr(debug, '\n');
        text += std::string(" (") + (nl ? nl + 1 : debug) + ")";
    }
    g_clear_error(&err);
    g_free(debug);
    return text;
}

uint64_t NsToBytes(gint64 ns) {
    if (ns <= 0) return 0;
    return uint64_t(double(ns) * kAudioBytesPerSecond / double(GST_SECOND)) & ~uint64_t(3);
}

gint64 BytesToNs(uint64_t bytes) {
    return gint64(double(bytes) / kAudioBytesPerSecond * double(GST_SECOND));
}

// Interleaved frames mixed to mono, full scale ±1.
template <typename T>
void MixFrames(const uint8_t* data, int frames, int channels, float scale, float* out) {
    const T* v = reinterpret_cast<const T*>(data);
    for (int f = 0; f < frames; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += float(v[size_t(f) * channels + c]);
        out[f] = sum * scale / float(channels);
    }
}

GstPadProbeReturn OnSinkData(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* tap = static_cast<TGstAudioLibrary::Tap*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        tap->Take(GST_PAD_PROBE_INFO_BUFFER(info));
        return GST_PAD_PROBE_OK;
    }
    GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
    if (!ev) return GST_PAD_PROBE_OK;
    if (GST_EVENT_TYPE(ev) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(ev, &caps);
        std::lock_guard<std::mutex> g(tap->lock);
        tap->known = caps && gst_audio_info_from_caps(&tap->info, caps) &&
                     GST_AUDIO_INFO_LAYOUT(&tap->info) == GST_AUDIO_LAYOUT_INTERLEAVED &&
                     GST_AUDIO_INFO_CHANNELS(&tap->info) > 0 && GST_AUDIO_INFO_RATE(&tap->info) > 0;
    } else if (GST_EVENT_TYPE(ev) == GST_EVENT_SEGMENT) {
        const GstSegment* seg = nullptr;
        gst_event_parse_segment(ev, &seg);
        if (seg) tap->NewSegment(*seg);
    }
    return GST_PAD_PROBE_OK;
}

// GStreamer's HTTP source takes http_proxy from the environment but not the hosts no_proxy
// exempts (say, a music server on the local network); for those it is given no proxy of its
// own and asks the desktop's resolver, which honours the exemptions.
void OnSourceSetup(GstElement*, GstElement* source, gpointer) {
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(source), "proxy")) return;
    const TNoProxy noProxy = NoProxyFromEnvironment();
    if (!noProxy.everyHost && noProxy.hosts.empty()) return;
    gchar* location = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "location"))
        g_object_get(source, "location", &location, nullptr);
    GstUri* uri = location ? gst_uri_from_string(location) : nullptr;
    g_free(location);
    const char* host = uri ? gst_uri_get_host(uri) : nullptr;
    if (host && HostBypassesProxy(host, noProxy)) g_object_set(source, "proxy", "", nullptr);
    if (uri) gst_uri_unref(uri);
}

void OnElementSetup(GstElement* pipe, GstElement* element, gpointer) {
    GstElementFactory* f = gst_element_get_factory(element);
    if (f && g_str_has_prefix(GST_OBJECT_NAME(f), "hlsdemux"))
        g_object_set_data(G_OBJECT(pipe), "zrv-hls", GINT_TO_POINTER(1));
    if (GST_IS_AUDIO_DECODER(element))
        g_object_set(element, "min-latency", TGstAudioLibrary::kDecoderChunkNs, nullptr);
}

} // namespace

void TGstAudioLibrary::Tap::NewSegment(const GstSegment& s) {
    std::lock_guard<std::mutex> g(lock);
    gst_segment_copy_into(&s, &segment);
    haveSegment = s.format == GST_FORMAT_TIME;
    written = 0;
    endTime = -1;
    ++generation;
}

// Only the formats decoders give are read (16- and 32-bit integers, 32- and 64-bit floats,
// native order); others leave the tap silent.
void TGstAudioLibrary::Tap::Take(GstBuffer* buffer) {
    std::lock_guard<std::mutex> g(lock);
    if (!known) return;
    const int channels = GST_AUDIO_INFO_CHANNELS(&info), bpf = GST_AUDIO_INFO_BPF(&info);
    const int rate = GST_AUDIO_INFO_RATE(&info);
    const GstAudioFormat format = GST_AUDIO_INFO_FORMAT(&info);
    if (format != GST_AUDIO_FORMAT_S16 && format != GST_AUDIO_FORMAT_S32 &&
        format != GST_AUDIO_FORMAT_F32 && format != GST_AUDIO_FORMAT_F64)
        return;
    GstMapInfo map;
    if (bpf <= 0 || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    const int frames = int(map.size / size_t(bpf));
    const int take = std::min(frames, kRing);
    const uint8_t* from = map.data + size_t(frames - take) * size_t(bpf);
    for (int done = 0; done < take;) {
        // Straight into the ring, up to its wrap.
        const int at = int(written % uint64_t(kRing)), n = std::min(take - done, kRing - at);
        const uint8_t* src = from + size_t(done) * size_t(bpf);
        float* out = ring.get() + at;
        if (format == GST_AUDIO_FORMAT_S16)
            MixFrames<int16_t>(src, n, channels, 1.0f / 32768.0f, out);
        else if (format == GST_AUDIO_FORMAT_S32)
            MixFrames<int32_t>(src, n, channels, 1.0f / 2147483648.0f, out);
        else if (format == GST_AUDIO_FORMAT_F32)
            MixFrames<float>(src, n, channels, 1.0f, out);
        else
            MixFrames<double>(src, n, channels, 1.0f, out);
        done += n;
        written += uint64_t(n);
    }
    gst_buffer_unmap(buffer, &map);
    const gint64 length = gint64(gst_util_uint64_scale_int(uint64_t(frames), GST_SECOND, rate));
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    guint64 start = GST_CLOCK_TIME_NONE;
    if (haveSegment && GST_CLOCK_TIME_IS_VALID(pts))
        start = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, pts);
    if (GST_CLOCK_TIME_IS_VALID(start))
        endTime = gint64(start) + length;
    else if (endTime >= 0)
        endTime += length; // no time stamp: it follows the last buffer
}

void TGstAudioLibrary::Tap::Window(gint64 position, float* samples, uint64_t& stamp) {
    std::lock_guard<std::mutex> g(lock);
    const uint64_t held = std::min<uint64_t>(written, kRing);
    uint64_t end = written;
    const int rate = known ? GST_AUDIO_INFO_RATE(&info) : 0;
    if (position >= 0 && endTime >= 0 && rate > 0 && position < endTime) {
        // Samples between the heard position and the newest one are still to be played.
        const uint64_t ahead =
            gst_util_uint64_scale_int(uint64_t(endTime - position), rate, GST_SECOND);
        const uint64_t mostAhead = held > uint64_t(kSpectrumSamples) ? held - kSpectrumSamples : 0;
        end -= std::min(ahead, mostAhead); // further back than the ring: its oldest samples
    }
    const uint64_t have = std::min<uint64_t>(end, kSpectrumSamples);
    std::fill(samples, samples + (kSpectrumSamples - have), 0.0f);
    for (uint64_t i = 0; i < have; ++i)
        samples[kSpectrumSamples - have + i] = ring[(end - have + i) % uint64_t(kRing)];
    stamp = (generation << 40) ^ end;
}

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
            // Left ready: the pipeline keeps the output found here instead of searching again.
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
    // Track addresses come from pages: the player streams from the web only,
    // never a local file or another protocol's service.
    if (!inited_ || !IsHttpUrl(url) || !gst_uri_is_valid(url.c_str())) {
        LogInfo(ELogDomain::Music, "Track address refused: " + url.substr(0, url.find('?')));
        return 0;
    }
    GstElement* pipe = gst_element_factory_make("playbin", nullptr);
    if (!pipe) {
        LogInfo(ELogDomain::Music, "No playbin element: GStreamer's base plugins are missing");
        return 0;
    }
    // Audio only: no video or subtitle branches.
    g_object_set(pipe, "uri", url.c_str(), "flags", 0x12 /* audio, software volume */, nullptr);
    g_signal_connect(pipe, "element-setup", G_CALLBACK(OnElementSetup), nullptr);
    g_signal_connect(pipe, "source-setup", G_CALLBACK(OnSourceSetup), nullptr);
    // The spectrum comes from the samples that reach the sink: a probe copies the latest ones,
    // and the FFT runs only when a spectrum is asked for.
    auto tap = std::make_unique<Tap>();
    if (GstElement* sink = MakeSink()) {
        if (GstPad* pad = gst_element_get_static_pad(sink, "sink")) {
            gst_pad_add_probe(
                pad,
                GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                OnSinkData, tap.get(), nullptr);
            gst_object_unref(pad);
        }
        g_object_set(pipe, "audio-sink", sink, nullptr);
    }

    gst_element_set_state(pipe, GST_STATE_PAUSED);
    GstBus* bus = gst_element_get_bus(pipe);
    bool ok = false;
    std::string why = "not ready within " + std::to_string(openTimeoutMs) + " ms";
    gint64 deadline = g_get_monotonic_time() + gint64(openTimeoutMs) * 1000;
    for (;;) {
        gint64 left = deadline - g_get_monotonic_time();
        if (left <= 0) break;
        GstMessage* m = gst_bus_timed_pop_filtered(
            bus, GstClockTime(left) * 1000,
            GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        if (!m) break;
        GstMessageType t = GST_MESSAGE_TYPE(m);
        if (t == GST_MESSAGE_ASYNC_DONE) ok = true;
        why = t == GST_MESSAGE_ERROR ? ErrorText(m) : "ended before any sound";
        gst_message_unref(m);
        break;
    }
    gst_object_unref(bus);
    // The HLS demuxer would play a live list or noise from a cipher it lacks; the
    // download's rules decide which playlists count as a track.
    if (ok && g_object_get_data(G_OBJECT(pipe), "zrv-hls")) {
        why = HlsAddressRefusal(url, std::max(1u, openTimeoutMs / 1000));
        ok = why.empty();
    }
    if (!ok) {
        // Without the query, which may carry the listener's access key.
        LogInfo(ELogDomain::Music,
                "Track did not open: " + url.substr(0, url.find('?')) + ": " + why);
        gst_element_set_state(pipe, GST_STATE_NULL);
        gst_object_unref(pipe);
        return 0;
    }
    TAudioHandle h = next_++;
    if (next_ == 0) next_ = 1;
    Stream s;
    s.pipeline = pipe;
    s.tap = std::move(tap);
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
            // The first error is the cause; the ones after it are its echoes.
            if (!s.failed) s.error = ErrorText(m);
            s.failed = true;
            break;
        case GST_MESSAGE_BUFFERING: {
            gint pct = 100;
            gst_message_parse_buffering(m, &pct);
            s.buffering = pct < 100;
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
    if (!s || s->failed) return false;
    bool ok = gst_element_seek_simple(s->pipeline, GST_FORMAT_TIME,
                                      GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      BytesToNs(bytes));
    if (ok) s->ended = false;
    s->heardNs = -1;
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
    s->heardNs = -1;
    s->playing = gst_element_set_state(s->pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    return s->playing;
}

bool TGstAudioLibrary::ChannelPause(TAudioHandle h) {
    Stream* s = Get(h);
    if (!s) return false;
    s->playing = false;
    s->heardNs = -1;
    return gst_element_set_state(s->pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

TChannelState TGstAudioLibrary::ChannelIsActive(TAudioHandle h) {
    Stream* s = Get(h);
    if (!s) return TChannelState::Stopped;
    Drain(*s);
    // A failure that came with the end of the stream still counts as the failure.
    if (s->failed) return TChannelState::Failed;
    if (s->ended) return TChannelState::Stopped;
    GstState cur = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
    gst_element_get_state(s->pipeline, &cur, &pending, 0);
    GstState target = pending != GST_STATE_VOID_PENDING ? pending : cur;
    if (target == GST_STATE_PLAYING)
        return s->buffering ? TChannelState::Stalled : TChannelState::Playing;
    if (target == GST_STATE_PAUSED) return TChannelState::Paused;
    return TChannelState::Stopped;
}

std::string TGstAudioLibrary::ChannelError(TAudioHandle h) {
    Stream* s = Get(h);
    if (!s) return "";
    Drain(*s);
    return s->error;
}

gint64 TGstAudioLibrary::HeardPosition(Stream& s) {
    const gint64 now = g_get_monotonic_time(), askEveryUs = 200000;
    if (s.heardNs >= 0 && (!s.playing || now - s.heardAt < askEveryUs))
        return s.playing ? s.heardNs + (now - s.heardAt) * 1000 : s.heardNs;
    gint64 p = -1;
    if (!gst_element_query_position(s.pipeline, GST_FORMAT_TIME, &p) || p < 0) p = -1;
    s.heardNs = p;
    s.heardAt = now;
    return p;
}

bool TGstAudioLibrary::ChannelGetFFT(TAudioHandle h, float* data) {
    Stream* s = Get(h);
    if (!s) {
        std::fill(data, data + kFFTValues + 1, 0.0f);
        return false;
    }
    // No bus reading here: the track timer does that. The window follows the heard
    // position, so a paused stream keeps its stamp and its spectrum.
    const gint64 position = HeardPosition(*s);
    float samples[kSpectrumSamples];
    uint64_t stamp = 0;
    s->tap->Window(position, samples, stamp);
    if (stamp != s->fftStamp) { // paused or starved: the last spectrum still holds
        static_assert(kSpectrumSamples / 2 == kFFTValues);
        SpectrumMagnitudes(samples, s->fft.data());
        s->fftStamp = stamp;
    }
    std::copy(s->fft.begin(), s->fft.end(), data);
    return true;
}

} // namespace zrv
