// The player's MPRIS 2 face on a private session bus: commands from the bus and the track's
// metadata.
#include "music/player_mpris.h"

#include <gtest/gtest.h>

#include "fake_audio_library.h"
#include "support/test_support.h"

using namespace zrv;

namespace {

struct PrivateBus {
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    PrivateBus() { g_test_dbus_up(bus); }
    ~PrivateBus() {
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }
};

GVariant* CallAndWait(GDBusConnection* c, const char* iface, const char* method, GVariant* args) {
    GVariant* reply = nullptr;
    bool done = false;
    struct Ctx {
        GVariant** reply;
        bool* done;
    } ctx{&reply, &done};
    g_dbus_connection_call(
        c, "org.mpris.MediaPlayer2.zorvitest", "/org/mpris/MediaPlayer2", iface, method, args,
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer p) {
            auto* x = static_cast<Ctx*>(p);
            *x->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, nullptr);
            *x->done = true;
        },
        &ctx);
    zrv::test::PumpUntil([&] { return done; });
    return reply;
}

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
    zrv::test::TempHome home;
    PrivateBus bus;
    zrv::test::FakeAudioLibrary audio;
    TPlay_Frame player(audio);
    player.AddTrack("u0", "Кино", "Кукушка");
    player.AddTrack("u1", "B", "Two");
    TPlayerMpris mpris(player, "zorvitest");
    ASSERT_TRUE(mpris.exported());
    GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    const char* P = "org.mpris.MediaPlayer2.Player";

    EXPECT_EQ(Property(c, "PlaybackStatus"), "'Stopped'");
    if (GVariant* r = CallAndWait(c, P, "PlayPause", nullptr)) g_variant_unref(r);
    zrv::test::PumpUntil([&] { return !audio.Playing().empty(); });
    EXPECT_EQ(audio.Playing(), "u0");
    EXPECT_EQ(Property(c, "PlaybackStatus"), "'Playing'");
    std::string meta = Property(c, "Metadata");
    EXPECT_NE(meta.find("'xesam:title': <'Кукушка'>"), std::string::npos) << meta;
    EXPECT_NE(meta.find("'xesam:artist': <['Кино']>"), std::string::npos) << meta;

    if (GVariant* r = CallAndWait(c, P, "Next", nullptr)) g_variant_unref(r);
    zrv::test::PumpUntil([&] { return audio.Playing() == "u1"; });
    EXPECT_EQ(audio.Playing(), "u1");
    if (GVariant* r = CallAndWait(c, P, "Pause", nullptr)) g_variant_unref(r);
    zrv::test::PumpUntil([&] { return player.TrackPause; });
    EXPECT_EQ(Property(c, "PlaybackStatus"), "'Paused'");
    if (GVariant* r = CallAndWait(c, P, "Stop", nullptr)) g_variant_unref(r);
    zrv::test::PumpUntil([&] { return player.Track == 0; });
    EXPECT_EQ(player.Track, 0u);
    g_object_unref(c);
}

} // namespace
