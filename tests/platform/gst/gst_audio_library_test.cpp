// The GStreamer audio library and the player on it, playing a short MP3 served from 127.0.0.1.
#include "platform/gst/gst_audio_library.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "music/play_frame.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono;

namespace {

// `tenths` tenths of a second of a tone, encoded by GStreamer's own MP3 encoder.
std::string MakeMp3(const std::string& path, int freq = 440, int tenths = 30) {
    std::string desc = "audiotestsrc wave=sine freq=" + std::to_string(freq) +
                       " volume=0.8 num-buffers=" + std::to_string(tenths) +
                       " samplesperbuffer=4410 ! audio/x-raw,rate=44100,channels=2 ! "
                       "lamemp3enc target=bitrate cbr=true bitrate=128 ! filesink location=" +
                       path;
    GError* err = nullptr;
    GstElement* p = gst_parse_launch(desc.c_str(), &err);
    if (!p) {
        std::string e = err ? err->message : "?";
        g_clear_error(&err);
        return e;
    }
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(p);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    std::string result = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS ? "" : "encoding failed";
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return result;
}

int LoudestBand(const float* fft) {
    int best = 0;
    for (int i = 1; i < kFFTValues; ++i)
        if (fft[i] > fft[best]) best = i;
    return best;
}

// The tap at 1000 samples a second (a sample a millisecond), fed `count` mono samples numbered
// from `first` (each holds its number modulo 20000, plus one), stamped at `first` ms.
void Feed(TGstAudioLibrary::Tap& tap, int first, int count) {
    GstBuffer* b = gst_buffer_new_allocate(nullptr, size_t(count) * 2, nullptr);
    GstMapInfo map;
    gst_buffer_map(b, &map, GST_MAP_WRITE);
    auto* v = reinterpret_cast<int16_t*>(map.data);
    for (int i = 0; i < count; ++i)
        v[i] = int16_t((first + i) % 20000 + 1);
    gst_buffer_unmap(b, &map);
    GST_BUFFER_PTS(b) = GstClockTime(first) * GST_MSECOND;
    tap.Take(b);
    gst_buffer_unref(b);
}

// The number (modulo 20000) of the sample a window ends with; -1: silent.
int LastSample(TGstAudioLibrary::Tap& tap, gint64 positionMs, uint64_t* stamp = nullptr) {
    float w[kSpectrumSamples];
    uint64_t st = 0;
    tap.Window(positionMs < 0 ? -1 : positionMs * GST_MSECOND, w, st);
    if (stamp) *stamp = st;
    return w[kSpectrumSamples - 1] == 0.0f ? -1
                                           : int(std::lround(w[kSpectrumSamples - 1] * 32768)) - 1;
}

TEST(GstTap, WindowEndsWhereTheStreamIsHeard) {
    gst_init(nullptr, nullptr);
    TGstAudioLibrary::Tap tap;
    gst_audio_info_set_format(&tap.info, GST_AUDIO_FORMAT_S16, 1000, 1, nullptr);
    tap.known = true;
    GstSegment seg;
    gst_segment_init(&seg, GST_FORMAT_TIME);
    tap.NewSegment(seg);
    EXPECT_EQ(LastSample(tap, 0), -1);               // nothing yet
    for (int first = 1; first < 40001; first += 100) // 40 s: the ring wraps
        Feed(tap, first, 100);
    const int held = TGstAudioLibrary::Tap::kRing; // the last 32.768 s
    struct Case {
        gint64 heardMs;
        int last;
    } cases[] = {
        {39000, 38999},                          // sample n is heard from n ms to n + 1 ms
        {40001, 40000},                          // at the newest
        {45000, 40000},                          // beyond it: the newest
        {-1, 40000},                             // unknown: the newest
        {20000, 19999},                          // 20 s back: still held
        {5000, 40000 - held + kSpectrumSamples}, // older than the ring holds: its oldest
    };
    for (const Case& c : cases)
        EXPECT_EQ(LastSample(tap, c.heardMs), c.last % 20000) << c.heardMs;
    uint64_t paused = 0, again = 0, later = 0;
    LastSample(tap, 39000, &paused);
    LastSample(tap, 39000, &again);
    LastSample(tap, 39010, &later);
    EXPECT_EQ(paused, again); // the same samples: the spectrum need not be made again
    EXPECT_NE(paused, later);

    // A seek: new segment, the old samples are gone and no stamp of theirs comes back.
    gst_segment_init(&seg, GST_FORMAT_TIME);
    tap.NewSegment(seg);
    uint64_t afterSeek = 0;
    EXPECT_EQ(LastSample(tap, 39000, &afterSeek), -1);
    Feed(tap, 1000, 2000);
    EXPECT_EQ(LastSample(tap, 2500), 2499);
    EXPECT_NE(afterSeek, paused);
}

class GstAudio : public ::testing::Test {
protected:
    zrv::test::TempHome home;
    zrv::test::LocalServer srv;
    TGstAudioLibrary audio;
    std::string mp3;

    void SetUp() override {
        ASSERT_TRUE(audio.Init());
        std::string file = home.file("tone.mp3");
        ASSERT_EQ(MakeMp3(file), "");
        mp3 = zrv::test::ReadFile(file);
        ASSERT_GT(mp3.size(), 10000u);
        srv.server().Get("/tone.mp3", [this](const httplib::Request&, httplib::Response& rs) {
            rs.set_content(mp3, "audio/mpeg");
        });
        srv.Start();
    }
    double Seconds(TAudioHandle h) {
        return audio.ChannelBytes2Seconds(h, audio.ChannelGetPosition(h));
    }
};

TEST_F(GstAudio, PlaysPausesSeeksAndEnds) {
    TAudioHandle h = audio.StreamCreateURL(srv.url("/tone.mp3"));
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(audio.ChannelSetVolume(h, 0.5f));
    ASSERT_TRUE(audio.ChannelPlay(h));

    float fft[kFFTValues + 1];
    float loudest = 0;
    int loudestBand = -1;
    auto start = steady_clock::now();
    while (steady_clock::now() - start < milliseconds(800)) {
        zrv::test::PumpFor(milliseconds(33));
        audio.ChannelGetFFT(h, fft);
        for (int i = 0; i < kFFTValues; ++i)
            if (fft[i] > loudest) loudest = fft[i], loudestBand = i;
    }
    EXPECT_EQ(audio.ChannelIsActive(h), TChannelState::Playing);
    EXPECT_GT(Seconds(h), 0.4);
    // The parser knows the length once the stream runs.
    double len = audio.ChannelBytes2Seconds(h, audio.ChannelGetLength(h));
    EXPECT_NEAR(len, 3.0, 0.3);
    EXPECT_EQ(audio.ChannelGetLength(h) % 4, 0u);
    EXPECT_GT(loudest, 0.01f);
    EXPECT_NEAR(loudestBand, 440 / 43, 1); // 43 Hz per band

    ASSERT_TRUE(audio.ChannelPause(h));
    zrv::test::PumpFor(milliseconds(100));
    double paused = Seconds(h);
    zrv::test::PumpFor(milliseconds(400));
    EXPECT_EQ(audio.ChannelIsActive(h), TChannelState::Paused);
    EXPECT_NEAR(Seconds(h), paused, 0.05);

    ASSERT_TRUE(audio.ChannelSetPosition(h, uint64_t(2.0 * kAudioBytesPerSecond)));
    zrv::test::PumpFor(milliseconds(100));
    EXPECT_NEAR(Seconds(h), 2.0, 0.2);
    ASSERT_TRUE(audio.ChannelPlay(h));
    EXPECT_TRUE(zrv::test::PumpUntil(
        [&] { return audio.ChannelIsActive(h) == TChannelState::Stopped; }, seconds(5)));
    EXPECT_FALSE(audio.ChannelPlay(h)); // ran out: a seek has to come first
    ASSERT_TRUE(audio.ChannelSetPosition(h, 0));
    EXPECT_TRUE(audio.ChannelPlay(h));
    audio.StreamFree(h);
    EXPECT_EQ(audio.ChannelIsActive(h), TChannelState::Stopped);
}

// Streams on hosts no_proxy exempts go straight to the server; the others still go through
// the proxy.
TEST_F(GstAudio, HostsExemptFromTheProxyAreReachedDirectly) {
    zrv::test::LocalServer proxy;
    int proxied = 0;
    proxy.server().Get(R"(.*/tone\.mp3)", [&](const httplib::Request&, httplib::Response& rs) {
        ++proxied;
        rs.set_content(mp3, "audio/mpeg");
    });
    proxy.Start();
    const char* names[] = {"http_proxy", "no_proxy"};
    std::string saved[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
        const char* v = getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    setenv("http_proxy", proxy.url("").c_str(), 1);
    setenv("no_proxy", "example.org, 127.0.0.1", 1);
    TAudioHandle direct = audio.StreamCreateURL(srv.url("/tone.mp3"));
    const int proxiedBefore = proxied;
    std::string byName = srv.url("/tone.mp3");
    byName.replace(byName.find("127.0.0.1"), 9, "localhost");
    TAudioHandle viaProxy = audio.StreamCreateURL(byName);
    for (int i = 0; i < 2; ++i)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
    EXPECT_NE(direct, 0u);
    EXPECT_EQ(proxiedBefore, 0);
    EXPECT_NE(viaProxy, 0u);
    EXPECT_GT(proxied, 0);
    audio.StreamFree(direct);
    audio.StreamFree(viaProxy);
}

// The server sends half the track, then drops the connection when the test says (and every
// retry at once): the stream reports a failure with GStreamer's reason, not an end.
TEST_F(GstAudio, DroppedConnectionIsAFailureNotAnEnd) {
    // Shared with the server thread, which may still answer a retry after the test's end.
    auto drop = std::make_shared<std::atomic<bool>>(false);
    struct Release { // a failed assertion must not leave the server waiting
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() { *flag = true; }
    } release{drop};
    srv.server().Get("/drop.mp3", [this, drop](const httplib::Request&, httplib::Response& rs) {
        rs.set_content_provider(mp3.size(), "audio/mpeg",
                                [this, drop](size_t offset, size_t, httplib::DataSink& sink) {
                                    const size_t half = mp3.size() / 2;
                                    while (!*drop && offset >= half)
                                        std::this_thread::sleep_for(milliseconds(10));
                                    if (offset >= half)
                                        return false; // closes the connection short of its length
                                    sink.write(mp3.data() + offset, half - offset);
                                    return true;
                                });
    });
    TAudioHandle h = audio.StreamCreateURL(srv.url("/drop.mp3"));
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(audio.ChannelPlay(h));
    EXPECT_TRUE(zrv::test::PumpUntil([&] { return Seconds(h) > 0.3; }, seconds(5)));
    // Playing, or stalled while the server holds back the second half.
    auto running = [](TChannelState s) {
        return s == TChannelState::Playing || s == TChannelState::Stalled;
    };
    EXPECT_TRUE(running(audio.ChannelIsActive(h)));
    EXPECT_EQ(audio.ChannelError(h), "");
    *drop = true;
    TChannelState state = TChannelState::Playing;
    zrv::test::PumpUntil([&] { return !running(state = audio.ChannelIsActive(h)); }, seconds(8));
    EXPECT_EQ(state, TChannelState::Failed) << audio.ChannelError(h);
    EXPECT_NE(audio.ChannelError(h), "");
    EXPECT_FALSE(audio.ChannelPlay(h));
    EXPECT_FALSE(audio.ChannelSetPosition(h, 0));
    audio.StreamFree(h);
    EXPECT_EQ(audio.ChannelIsActive(h), TChannelState::Stopped);
    EXPECT_EQ(audio.ChannelError(h), "");
}

TEST_F(GstAudio, StreamsThatCannotOpenGiveNoHandle) {
    auto t0 = steady_clock::now();
    EXPECT_EQ(audio.StreamCreateURL(srv.url("/missing.mp3")), 0u);
    EXPECT_EQ(audio.StreamCreateURL(""), 0u);
    EXPECT_EQ(audio.StreamCreateURL("http://127.0.0.1:" + std::to_string(zrv::test::ClosedPort()) +
                                    "/a.mp3"),
              0u);
    // A page's address for a local file (the very tone served above) or
    // another protocol opens nothing.
    EXPECT_EQ(audio.StreamCreateURL("file://" + home.file("tone.mp3")), 0u);
    EXPECT_EQ(audio.StreamCreateURL(
                  "gopher://127.0.0.1:" + std::to_string(zrv::test::ClosedPort()) + "/1a.mp3"),
              0u);
    EXPECT_LT(steady_clock::now() - t0, seconds(10));
    float fft[kFFTValues + 1];
    EXPECT_FALSE(audio.ChannelGetFFT(0, fft));
    EXPECT_FALSE(audio.ChannelSetVolume(0, 1.0f));
}

TEST_F(GstAudio, PlayerRunsATrackToItsEndAndStops) {
    TPlay_Frame player(audio);
    player.PlayMode = pmPlayAndStop;
    player.AddTrack(srv.url("/tone.mp3"), "Tone", "A440");
    player.PlayRow(0);
    ASSERT_NE(player.Track, 0u);
    EXPECT_EQ(player.TitleText, ".:: Tone - A440 ::.");
    EXPECT_TRUE(player.TrackTimer.enabled());
    int spectra = 0;
    bool toneShown = false; // the 440 Hz band's column (10, at x = 20) lit
    player.onSpectrum = [&](TPlay_Frame* p) {
        ++spectra;
        toneShown = toneShown || p->Spectrum->Pixel(20, 22) == p->Spectrum->PenColor;
    };
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return player.Position > 176400u; }, seconds(5)));
    EXPECT_NE(player.TimeText.find(" / 0:03"), std::string::npos) << player.TimeText;
    EXPECT_TRUE(zrv::test::PumpUntil([&] { return player.Track == 0; }, seconds(6)));
    EXPECT_EQ(player.PlayPauseImage, 0);
    EXPECT_GT(spectra, 0);
    EXPECT_TRUE(toneShown);
}

// The decoder hands over a tenth of a second at a time, ahead of what is heard; the spectrum
// still shows the moment being heard. Two tones back to back: 440 Hz for 1.5 s, then 1760 Hz.
TEST_F(GstAudio, SpectrumFollowsWhatIsHeard) {
    ASSERT_EQ(MakeMp3(home.file("low.mp3"), 440, 15), "");
    ASSERT_EQ(MakeMp3(home.file("high.mp3"), 1760, 15), "");
    std::string both = zrv::test::ReadFile(home.file("low.mp3")) +
                       zrv::test::ReadFile(home.file("high.mp3")); // MP3 frames simply follow
    srv.server().Get("/two.mp3", [both](const httplib::Request&, httplib::Response& rs) {
        rs.set_content(both, "audio/mpeg");
    });
    TAudioHandle h = audio.StreamCreateURL(srv.url("/two.mp3"));
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(audio.ChannelPlay(h));
    float fft[kFFTValues + 1];
    int lowSeen = 0, highSeen = 0;
    std::string wrong;
    auto start = steady_clock::now();
    while (steady_clock::now() - start < milliseconds(2200)) {
        zrv::test::PumpFor(milliseconds(10));
        // Where the stream is heard, asked of the pipeline on both sides of the call.
        const double t0 = Seconds(h);
        audio.ChannelGetFFT(h, fft);
        const double t1 = Seconds(h);
        const int band = LoudestBand(fft);
        const bool loud = fft[band] >= 0.01f;
        // The window ends where the stream is heard and reaches 1024 samples (23 ms) back; the
        // first file's tone lasts to about 1.54 s (the encoder's padding), the second's starts
        // a little later.
        if (t0 > 1.0 && t1 < 1.48) {
            lowSeen++;
            if (!loud || std::abs(band - 440 / 43) > 1)
                wrong += " " + std::to_string(t0) + ":" + std::to_string(band);
        } else if (t0 > 1.65 && t1 < 2.0) {
            highSeen++;
            if (!loud || std::abs(band - 1760 / 43) > 1)
                wrong += " " + std::to_string(t0) + ":" + std::to_string(band);
        }
    }
    EXPECT_GT(lowSeen, 5);
    EXPECT_GT(highSeen, 5);
    EXPECT_EQ(wrong, "") << "position:band";
    audio.StreamFree(h);
}

} // namespace
