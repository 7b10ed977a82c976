// Playing an MP3 with the player (spectrum drawn) against gst-launch-1.0 playing it alone: CPU
// time.
#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "music/play_frame.h"
#include "platform/gst/gst_audio_library.h"

namespace {

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double SelfCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

// A tone of `secs` seconds as a 128 kbit/s MP3.
bool MakeMp3(const std::string& path, int secs) {
    std::string desc = "audiotestsrc wave=sine freq=440 num-buffers=" + std::to_string(secs * 10) +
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

// The peer: gst-launch-1.0 playing the file with the same clocked fake sink.
double PeerCpu(const std::string& uri) {
    pid_t pid = fork();
    if (pid == 0) {
        execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "playbin", ("uri=" + uri).c_str(),
               "audio-sink=fakesink sync=true", "video-sink=fakesink", nullptr);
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
    std::string file = "/tmp/zrv_bench_tone_" + std::to_string(getpid()) + ".mp3";
    if (!MakeMp3(file, secs)) {
        state.SkipWithError("no MP3 encoder");
        return;
    }
    std::string uri = "file://" + file;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        zrv::TGstAudioLibrary audio;
        zrv::TPlay_Frame player(audio);
        player.PlayMode = zrv::pmPlayAndStop;
        player.AddTrack(uri, "Tone", "A440");
        double c0 = SelfCpu();
        player.PlayRow(0);
        GMainContext* ctx = g_main_context_default();
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(secs + 15);
        while (player.Track != 0 && std::chrono::steady_clock::now() < limit)
            g_main_context_iteration(ctx, TRUE);
        ours += SelfCpu() - c0;
        peer += PeerCpu(uri);
    }
    std::remove(file.c_str());
    state.counters["ours_cpu_s"] = ours / double(state.iterations());
    state.counters["gst_launch_cpu_s"] = peer / double(state.iterations());
    state.counters["ratio"] = ours / peer;
}
BENCHMARK(BM_PlaybackCpuVsGstLaunch)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
