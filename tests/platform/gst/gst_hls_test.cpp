// The player on tracks served as HLS playlists from 127.0.0.1: plain, AES-128 and
// through a master playlist they play and seek; the playlists a download refuses
// are not played either.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "downloads/hls_fixture.h"
#include "music/play_frame.h"
#include "platform/gst/gst_audio_library.h"

using namespace zrv;
using namespace std::chrono;

namespace {

class GstHls : public ::testing::Test {
protected:
    static inline const test::HlsFixture* fx = nullptr;
    static void SetUpTestSuite() { fx = &test::SharedHlsFixture(); }
    test::TempHome home;
    test::HlsServer server{*fx};
    TGstAudioLibrary audio;

    void SetUp() override { ASSERT_TRUE(audio.Init()); }
    double Seconds(TAudioHandle h) {
        return audio.ChannelBytes2Seconds(h, audio.ChannelGetPosition(h));
    }
};

TEST_F(GstHls, PlaysSeeksAndShowsTheSpectrum) {
    // (GStreamer's HLS demuxer for playbin follows variants, not separate audio renditions.)
    for (const char* rel : {"plain/index.m3u8", "aes/index.m3u8", "variants.m3u8"}) {
        SCOPED_TRACE(rel);
        TAudioHandle h = audio.StreamCreateURL(server.url(rel));
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(audio.ChannelPlay(h));
        float fft[kFFTValues + 1];
        float loudest = 0;
        int band = -1;
        // The segments' time stamps may begin a little after zero: the tone is heard
        // once the position reaches them.
        auto start = steady_clock::now();
        while (steady_clock::now() - start < milliseconds(3000) && Seconds(h) < 1.5) {
            test::PumpFor(milliseconds(33));
            audio.ChannelGetFFT(h, fft);
            for (int i = 0; i < kFFTValues; ++i)
                if (fft[i] > loudest) loudest = fft[i], band = i;
        }
        EXPECT_EQ(audio.ChannelIsActive(h), TChannelState::Playing);
        EXPECT_GT(Seconds(h), 1.0);
        EXPECT_NEAR(audio.ChannelBytes2Seconds(h, audio.ChannelGetLength(h)), 12.0, 0.5);
        EXPECT_NEAR(band, 440 / 43, 1);
        ASSERT_TRUE(audio.ChannelSetPosition(h, uint64_t(9.0 * kAudioBytesPerSecond)));
        test::PumpFor(milliseconds(300));
        EXPECT_NEAR(Seconds(h), 9.2, 0.5);
        audio.StreamFree(h);
    }
}

TEST_F(GstHls, RefusedPlaylistsSkipTheRow) {
    for (const char* rel : {"plain/live.m3u8", "aes/sample.m3u8", "aes/nokey.m3u8"}) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(audio.StreamCreateURL(server.url(rel)), 0u);
    }
    // In the player the row is passed over as an address that does not play.
    TPlay_Frame player(audio);
    int bad = 0;
    player.onBadURL = [&](void*, const TVKAudioTrack&, int) { ++bad; };
    player.AddTrack(server.url("plain/live.m3u8"), "Live", "Radio");
    player.PlayRow(0);
    EXPECT_EQ(player.Track, 0u);
    EXPECT_EQ(bad, 1);
}

} // namespace
