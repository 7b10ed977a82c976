// The GStreamer audio library and the player on it, playing a short MP3 served from 127.0.0.1.
#include "platform/gst/gst_audio_library.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "music/play_frame.h"
#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono;

namespace {

// Three seconds of a 440 Hz tone, encoded by GStreamer's own MP3 encoder.
std::string MakeMp3(const std::string& path) {
    std::string desc =
        "audiotestsrc wave=sine freq=440 volume=0.8 num-buffers=30 samplesperbuffer=4410 ! "
        "audio/x-raw,rate=44100,channels=2 ! lamemp3enc target=bitrate cbr=true bitrate=128 ! "
        "filesink location=" +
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

TEST_F(GstAudio, StreamsThatCannotOpenGiveNoHandle) {
    auto t0 = steady_clock::now();
    EXPECT_EQ(audio.StreamCreateURL(srv.url("/missing.mp3")), 0u);
    EXPECT_EQ(audio.StreamCreateURL(""), 0u);
    EXPECT_EQ(audio.StreamCreateURL("http://127.0.0.1:" + std::to_string(zrv::test::ClosedPort()) +
                                    "/a.mp3"),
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
    player.onSpectrum = [&](TPlay_Frame*) { ++spectra; };
    ASSERT_TRUE(zrv::test::PumpUntil([&] { return player.Position > 176400u; }, seconds(5)));
    EXPECT_NE(player.TimeText.find(" / 0:03"), std::string::npos) << player.TimeText;
    EXPECT_TRUE(zrv::test::PumpUntil([&] { return player.Track == 0; }, seconds(6)));
    EXPECT_EQ(player.PlayPauseImage, 0);
    EXPECT_GT(spectra, 20); // about thirty a second
}

} // namespace
