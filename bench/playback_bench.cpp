// Playing an MP3 with the player (spectrum drawn) against gst-launch-1.0 playing it alone: CPU
// time.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "music/play_frame.h"
#include "platform/gst/gst_audio_library.h"

namespace {

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double SelfCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

// `secs` seconds of pink noise as a 128 kbit/s MP3: like music, it moves every bar of the
// spectrum in every frame, so no frame is skipped as unchanged.
bool MakeMp3(const std::string& path, int secs) {
    std::string desc = "audiotestsrc wave=pink-noise volume=0.5 num-buffers=" +
                       std::to_string(secs * 10) +
                       " samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=2 ! "
                       "lamemp3enc target=bitrate cbr=true bitrate=128 ! filesink location=" +
                       path;
    GstElement* p = gst_parse_launch(desc.c_str(), nullptr);
    if (!p) return false;
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(p);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return ok;
}

// Each new spectrum frame painted as the player's paint box does it: the bitmap, seen in place
// as an image surface made once, painted through a fresh context onto the box's surface (as a
// toolkit hands one out per draw).
void PaintSpectrum(cairo_surface_t* picture, cairo_surface_t* box) {
    cairo_surface_mark_dirty(picture);
    cairo_t* cr = cairo_create(box); // the box is the picture's size: no black around it
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// The peer: gst-launch-1.0 playing the file into the sink our player got (a clocked fake sink
// on a machine without sound).
double PeerCpu(const std::string& uri, const std::string& sink) {
    pid_t pid = fork();
    if (pid == 0) {
        std::string audioSink = "audio-sink=" + sink;
        execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "playbin", ("uri=" + uri).c_str(),
               audioSink.c_str(), "video-sink=fakesink", nullptr);
        _exit(127);
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

void BM_PlaybackCpuVsGstLaunch(benchmark::State& state) {
    const int secs = 30;
    gst_init(nullptr, nullptr);
    std::string file = "/tmp/zrv_bench_noise_" + std::to_string(getpid()) + ".mp3";
    if (!MakeMp3(file, secs)) {
        state.SkipWithError("no MP3 encoder");
        return;
    }
    std::string uri = "file://" + file;
    // A single 30 s run of each is at the mercy of whatever else the machine does; the rounds
    // alternate which side goes first and the ratio is taken over their sums.
    const int rounds = 3;
    double ours = 0, peer = 0, frames = 0, mainThread = 0;
    std::string sink;
    auto runOurs = [&] {
        zrv::TGstAudioLibrary audio;
        zrv::TPlay_Frame player(audio);
        player.PlayMode = zrv::pmPlayAndStop;
        player.AddTrack(uri, "Noise", "Pink");
        cairo_surface_t* box = cairo_image_surface_create(CAIRO_FORMAT_RGB24, player.SpectrumWidth,
                                                          player.SpectrumHeight);
        cairo_surface_t* picture = nullptr;
        player.onSpectrum = [&](zrv::TPlay_Frame* p) {
            zrv::TSpectrum& s = *p->Spectrum;
            if (!picture)
                picture = cairo_image_surface_create_for_data(
                    reinterpret_cast<unsigned char*>(s.VisBuff.data()), CAIRO_FORMAT_RGB24,
                    s.Width, s.Height, s.Width * 4);
            PaintSpectrum(picture, box);
            ++frames;
        };
        double c0 = SelfCpu(), m0 = ThreadCpu();
        player.PlayRow(0);
        GMainContext* ctx = g_main_context_default();
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(secs + 15);
        while (player.Track != 0 && std::chrono::steady_clock::now() < limit)
            g_main_context_iteration(ctx, TRUE);
        ours += SelfCpu() - c0;
        mainThread += ThreadCpu() - m0;
        player.onSpectrum = nullptr;
        if (picture) cairo_surface_destroy(picture);
        cairo_surface_destroy(box);
        sink = audio.sinkName == "fakesink" ? "fakesink sync=true" : audio.sinkName;
    };
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            if (r % 2 == 0) {
                runOurs();
                peer += PeerCpu(uri, sink);
            } else {
                peer += PeerCpu(uri, sink);
                runOurs();
            }
        }
    }
    state.SetLabel(sink);
    std::remove(file.c_str());
    const double runs = double(state.iterations()) * rounds;
    state.counters["ours_cpu_s"] = ours / runs;
    state.counters["gst_launch_cpu_s"] = peer / runs;
    state.counters["ratio"] = ours / peer;
    // Of ours, what the main loop took (timers, spectrum, drawing); the rest is GStreamer's
    // threads.
    state.counters["ours_main_thread_cpu_s"] = mainThread / runs;
    state.counters["repaints_per_s"] = frames / runs / secs;
}
BENCHMARK(BM_PlaybackCpuVsGstLaunch)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
