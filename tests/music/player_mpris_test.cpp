// The player's MPRIS 2 face on a private session bus: commands from the bus and the track's
// metadata.
#include "music/player_mpris.h"

#include <gtest/gtest.h>

#include <memory>

#include "fake_audio_library.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

struct PrivateBus {
    // The bus pointer is a member initialiser, so the throwaway session bus exists before the
    // constructor body brings it up; in Rig it is declared before the player and the MPRIS object,
    // so it is taken down only after both are destroyed.
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    PrivateBus() { g_test_dbus_up(bus); }
    ~PrivateBus() {
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }
};

// Turns the asynchronous D-Bus call into a blocking one by spinning the main loop until the reply
// callback sets done; the floating args value is consumed by the call. The result is null when the
// call fails, because the error is discarded, and the caller owns any non-null reply.
GVariant* CallAndWait(GDBusConnection* c, const char* iface, const char* method, GVariant* args) {
    GVariant* reply = nullptr;
    bool done = false;
    struct Ctx {
        GVariant** reply;
        bool* done;
    } ctx{&reply, &done};
    // The destination is the well-known name built from the suffix Rig passes to TPlayerMpris, and
    // the timeout is 5000 ms.
    g_dbus_connection_call(
        c, "org.mpris.MediaPlayer2.zorvitest", "/org/mpris/MediaPlayer2", iface, method, args,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer p) {
            // The callback reaches the caller's reply and done flag through the user-data pointer.
            auto* x = static_cast<Ctx*>(p);
            *x->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
            *x->done = true;
        },
        &ctx);
    zrv::test::PumpUntil([&] { return done; });
    return reply;
}

// A call whose answer does not matter, only that it was handled.
void Call(GDBusConnection* c, const char* iface, const char* method, GVariant* args = nullptr) {
    // Only a non-null reply holds a reference to drop; a failed call yields null.
    if (GVariant* r = CallAndWait(c, iface, method, args)) g_variant_unref(r);
}

// A player with its MPRIS face on a private session bus, and a connection to
// that bus; Export() once the tracks are in.
struct Rig {
    zrv::test::TempHome home;
    PrivateBus bus;
    zrv::test::FakeAudioLibrary audio;
    TPlay_Frame player{audio};
    std::unique_ptr<TPlayerMpris> mpris;
    GDBusConnection* c = nullptr;

    // Export must follow the AddTrack calls. g_bus_get_sync reaches the private bus because
    // GTestDBus points the session address at it, and it returns null on failure, which the tests
    // assert against.
    void Export() {
        mpris = std::make_unique<TPlayerMpris>(player, "zorvitest");
        c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    }
    // Only the connection is released here; the members, from mpris back to home, are destroyed
    // afterwards in reverse declaration order.
    ~Rig() {
        if (c) g_object_unref(c);
    }
};

// Properties.Get wraps the value in a (v) tuple. The value is printed without type annotations, so
// strings come back single-quoted, booleans as true/false and doubles as 1.0. The "<no answer>"
// result for a failed call makes the expectation fail with a readable value.
std::string Property(GDBusConnection* c, const char* name) {
    GVariant* r = CallAndWait(c, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", name));
    if (!r) return "<no answer>";
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    gchar* text = g_variant_print(v, FALSE);
    std::string out = text;
    g_free(text);
    g_variant_unref(v);
    g_variant_unref(r);
    return out;
}

TEST(PlayerMpris, MediaKeysDriveThePlayer) {
    Rig rig;
    TPlay_Frame& player = rig.player;
    zrv::test::FakeAudioLibrary& audio = rig.audio;
    player.AddTrack("u0", "Кино", "Кукушка");
    player.AddTrack("u1", "B", "Two");
    rig.Export();
    ASSERT_TRUE(rig.mpris->exported());
    GDBusConnection* c = rig.c;
    ASSERT_NE(c, nullptr);
    const char* P = "org.mpris.MediaPlayer2.Player";

    // Before anything plays, the status is Stopped.
    EXPECT_EQ(Property(c, "PlaybackStatus"), "'Stopped'");
    // PlayPause from Stopped starts the first track, u0. The command is handled asynchronously, so
    // the next line waits for the fake library to report it.
    Call(c, P, "PlayPause");
    zrv::test::PumpUntil([&] { return !audio.Playing().empty(); });
    EXPECT_EQ(audio.Playing(), "u0");
    EXPECT_EQ(Property(c, "PlaybackStatus"), "'Playing'");
    std::string meta = Property(c, "Metadata");
    EXPECT_NE(meta.find("'xesam:title': <'Кукушка'>"), std::string::npos) << meta;
    // The artist is sent as an array of strings, the title as one string.
    EXPECT_NE(meta.find("'xesam:artist': <['Кино']>"), std::string::npos) << meta;

    Call(c, P, "Next");
    zrv::test::PumpUntil([&] { return audio.Playing() == "u1"; });
    EXPECT_EQ(audio.Playing(), "u1");
    Call(c, P, "Pause");
    zrv::test::PumpUntil([&] { return player.TrackPause; });
    EXPECT_EQ(Property(c, "PlaybackStatus"), "'Paused'");
    Call(c, P, "Stop");
    // Stop is seen by the player resetting Track to 0.
    zrv::test::PumpUntil([&] { return player.Track == 0; });
    EXPECT_EQ(player.Track, 0u);
}

void SetProperty(GDBusConnection* c, const char* name, GVariant* v) {
    // Properties.Set takes (ssv); v is floating and is consumed inside the tuple.
    Call(c, "org.freedesktop.DBus.Properties", "Set",
         g_variant_new("(ssv)", "org.mpris.MediaPlayer2.Player", name, v));
}

// The play modes as loop status and shuffle, both ways.
TEST(PlayerMpris, PlayModesMapOntoLoopAndShuffle) {
    // Each play mode with the loop status and shuffle flag it reads as.
    struct {
        int mode;
        const char* loop;
        bool shuffle;
    } read[] = {{pmRepeatAll, "Playlist", false},
                {pmRepeatOne, "Track", false},
                {pmShuffle, "Playlist", true},
                {pmPlayAndStop, "None", false}};
    for (auto& r : read) {
        EXPECT_STREQ(LoopStatusOf(r.mode), r.loop);
        EXPECT_EQ(ShuffleOf(r.mode), r.shuffle);
        // Setting what is read changes nothing.
        EXPECT_EQ(PlayModeForLoop(r.mode, r.loop), r.mode);
        EXPECT_EQ(PlayModeForShuffle(r.mode, r.shuffle), r.mode);
    }
    // Choosing a loop status leaves shuffle, and choosing Playlist moves repeat-one to repeat-all.
    EXPECT_EQ(PlayModeForLoop(pmShuffle, "Track"), pmRepeatOne);
    EXPECT_EQ(PlayModeForLoop(pmRepeatOne, "Playlist"), pmRepeatAll);
    // An unknown loop status yields -1 rather than a mode.
    EXPECT_EQ(PlayModeForLoop(pmRepeatAll, "Sometimes"), -1);
    // Turning shuffle on from play-and-stop gives shuffle, and turning it off gives repeat-all.
    EXPECT_EQ(PlayModeForShuffle(pmPlayAndStop, true), pmShuffle);
    EXPECT_EQ(PlayModeForShuffle(pmShuffle, false), pmRepeatAll);
}

// Volume and position over the bus, Seeked after every jump, a SetPosition for another track
// ignored, Raise handed to the window.
TEST(PlayerMpris, VolumePositionSeekedAndRaise) {
    Rig rig;
    TPlay_Frame& player = rig.player;
    zrv::test::FakeAudioLibrary& audio = rig.audio;
    player.AddTrack("u0", "A", "One");
    rig.Export();
    int raised = 0;
    rig.mpris->onRaise = [&] { ++raised; };
    GDBusConnection* c = rig.c;
    ASSERT_NE(c, nullptr);
    std::vector<gint64> seeked;
    // Collects the microsecond position of every Seeked signal from any sender on the player path;
    // the subscription is dropped at the end of the test.
    guint sub = g_dbus_connection_signal_subscribe(
        c, nullptr, "org.mpris.MediaPlayer2.Player", "Seeked", "/org/mpris/MediaPlayer2", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* p,
           gpointer list) {
            gint64 us = 0;
            g_variant_get(p, "(x)", &us);
            static_cast<std::vector<gint64>*>(list)->push_back(us);
        },
        &seeked, nullptr);
    const char* P = "org.mpris.MediaPlayer2.Player";

    // CanSeek is false with nothing loaded and true once a row plays.
    EXPECT_EQ(Property(c, "CanSeek"), "false");
    player.PlayRow(0);
    EXPECT_EQ(Property(c, "CanSeek"), "true");
    EXPECT_EQ(Property(c, "Rate"), "1.0");
    EXPECT_EQ(Property(c, "MaximumRate"), "1.0");

    // The bus volume is a 0..1 fraction and the player's is 0..100, so 0.25 becomes 25, and the
    // audio stream gets 0.25f.
    SetProperty(c, "Volume", g_variant_new_double(0.25));
    zrv::test::PumpUntil([&] { return player.Volume == 25; });
    EXPECT_EQ(player.Volume, 25);
    EXPECT_FLOAT_EQ(audio.Get(player.Track)->volume, 0.25f);
    player.SetVolumePosition(70); // moved in the window: the bus reads it
    EXPECT_NEAR(std::stod(Property(c, "Volume")), 0.7, 1e-9);
    // A negative volume leaves the player at 0 with the mute image shown.
    SetProperty(c, "Volume", g_variant_new_double(-3));
    zrv::test::PumpUntil([&] { return player.Volume == 0; });
    EXPECT_EQ(player.MuteImage, 1);

    // LoopStatus Track switches to repeat-one, and the mode hint follows.
    SetProperty(c, "LoopStatus", g_variant_new_string("Track"));
    zrv::test::PumpUntil([&] { return player.PlayMode == pmRepeatOne; });
    EXPECT_EQ(player.RepeatHint, kPlayModeHints[pmRepeatOne]);

    // 10 s in, then 0.5 s on: a jump smaller than the bar's own tolerance still seeks.
    audio.Get(player.Track)->position = 0;
    std::string meta = Property(c, "Metadata");
    // The track id is the object path inside the printed metadata; it is cut from after its
    // opening quote up to the next quote.
    const size_t at = meta.find("'/org/zorvi/track/");
    ASSERT_NE(at, std::string::npos) << meta;
    const std::string id = meta.substr(at + 1, meta.find('\'', at + 1) - at - 1);
    // This path names no current track, so only the second SetPosition seeks, which leaves a
    // single recorded seek.
    Call(c, P, "SetPosition", g_variant_new("(ox)", "/org/zorvi/track/999", gint64(10000000)));
    Call(c, P, "SetPosition", g_variant_new("(ox)", id.c_str(), gint64(10000000)));
    // The fake records seek targets in its own units, proportional to time: 10 s gives 1764000, so
    // the relative Seek to 10.5 s gives 1852200.
    ASSERT_EQ(audio.seeks, (std::vector<uint64_t>{1764000}));
    EXPECT_EQ(Property(c, "Position"), "10000000");
    Call(c, P, "Seek", g_variant_new("(x)", gint64(500000)));
    EXPECT_EQ(audio.seeks.back(), 1852200u);
    // Both jumps emit Seeked with the new absolute position in microseconds.
    EXPECT_TRUE(zrv::test::PumpUntil([&] { return seeked.size() == 2; }));
    EXPECT_EQ(seeked, (std::vector<gint64>{10000000, 10500000}));
    // Past the end: on to the next track (the only one starts again).
    Call(c, P, "Seek", g_variant_new("(x)", gint64(500000000)));
    EXPECT_TRUE(zrv::test::PumpUntil([&] { return seeked.size() == 3; }));
    EXPECT_EQ(seeked.back(), 0);

    // Raise belongs to the root interface, not the Player one, and calls onRaise exactly once.
    Call(c, "org.mpris.MediaPlayer2", "Raise");
    EXPECT_EQ(raised, 1);
    g_dbus_connection_signal_unsubscribe(c, sub);
}

} // namespace
