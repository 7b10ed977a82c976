// MPRIS 2: transport commands, volume, position and seeking, the play modes as loop status and
// shuffle, the playing track's metadata, and raising the window.
#include "music/player_mpris.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"

namespace zrv {

namespace {

// The root interface must come first and the player interface second: the constructor registers
// them by index 0 and 1.
const char* const kIntrospection = R"xml(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)xml";

const char* const kPath = "/org/mpris/MediaPlayer2";
const char* const kPlayerIface = "org.mpris.MediaPlayer2.Player";
// The object path MPRIS uses for "no track"; TrackId returns it while nothing plays.
const char* const kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

} // namespace

// Repeat all and shuffle both go on after the last row; shuffle is its own mode, so switching it
// off falls back to repeating all.
const char* LoopStatusOf(int playMode) {
    switch (playMode) {
    case pmRepeatOne:
        return "Track";
    case pmPlayAndStop:
        return "None";
    default:
        return "Playlist";
    }
}

bool ShuffleOf(int playMode) {
    return playMode == pmShuffle;
}

// Unknown strings give -1, which Set turns into an invalid-arguments error. "Playlist" keeps
// shuffle if it is on, since both modes go on past the last row; from any other mode it chooses
// repeat all.
int PlayModeForLoop(int playMode, const std::string& loop) {
    if (loop == "None") return pmPlayAndStop;
    if (loop == "Track") return pmRepeatOne;
    if (loop == "Playlist") return playMode == pmShuffle ? pmShuffle : pmRepeatAll;
    return -1;
}

// Switching shuffle off leaves every other mode as it is, so repeat one stays repeat one.
int PlayModeForShuffle(int playMode, bool shuffle) {
    if (shuffle) return pmShuffle;
    return playMode == pmShuffle ? pmRepeatAll : playMode;
}

// Without a bus nothing is registered, so exported() stays false and the destructor only releases
// what exists.
TPlayerMpris::TPlayerMpris(TPlay_Frame& player, const std::string& name) : player_(player) {
    GError* err = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!bus_) {
        LogInfo(ELogDomain::Music, std::string("No media controls, no session bus: ") +
                                       (err ? err->message : "unknown error"));
        g_clear_error(&err);
        return;
    }
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // One static table serves both registrations; `this` as user data lets the static callbacks
    // find the instance.
    static const GDBusInterfaceVTable vtable = {
        &TPlayerMpris::Call, &TPlayerMpris::Get, &TPlayerMpris::Set, {}};
    rootReg_ = g_dbus_connection_register_object(bus_, kPath, node_->interfaces[0], &vtable, this,
                                                 nullptr, nullptr);
    playerReg_ = g_dbus_connection_register_object(bus_, kPath, node_->interfaces[1], &vtable, this,
                                                   nullptr, nullptr);
    // No ownership callbacks are given, so losing or failing to get the name goes unreported.
    nameId_ = g_bus_own_name_on_connection(bus_, ("org.mpris.MediaPlayer2." + name).c_str(),
                                           G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                           nullptr);
    // From here the player's state changes and seeks reach the bus.
    player_.onPlayState = [this](TPlay_Frame*) { Notify(); };
    player_.onSeeked = [this](TPlay_Frame*) { Seeked(); };
}

TPlayerMpris::~TPlayerMpris() {
    // Cleared first, so the player cannot call Notify or Seeked on an object being torn down.
    player_.onPlayState = nullptr;
    player_.onSeeked = nullptr;
    if (bus_) {
        if (nameId_) g_bus_unown_name(nameId_);
        if (rootReg_) g_dbus_connection_unregister_object(bus_, rootReg_);
        if (playerReg_) g_dbus_connection_unregister_object(bus_, playerReg_);
        g_object_unref(bus_);
    }
    if (node_) g_dbus_node_info_unref(node_);
}

const char* TPlayerMpris::Status() const {
    if (!player_.Track) return "Stopped";
    return player_.TrackPause ? "Paused" : "Playing";
}

// Stream handles are never reused, so a SetPosition meant for an earlier track is recognised.
std::string TPlayerMpris::TrackId() const {
    // For example handle 42 gives "/org/zorvi/track/42".
    return player_.Track ? "/org/zorvi/track/" + std::to_string(player_.Track) : kNoTrack;
}

gint64 TPlayerMpris::PositionUs() const {
    if (!player_.Track) return 0;
    TAudioLibrary& a = player_.Audio();
    // The stream's byte position becomes seconds, then rounded microseconds: 2.5 s gives
    // 2,500,000.
    return gint64(std::llround(
        a.ChannelBytes2Seconds(player_.Track, a.ChannelGetPosition(player_.Track)) * 1e6));
}

gint64 TPlayerMpris::LengthUs() const {
    // A length of 0 means unknown; Metadata then leaves mpris:length out.
    if (!player_.Track || !player_.PosMax) return 0;
    return gint64(
        std::llround(player_.Audio().ChannelBytes2Seconds(player_.Track, player_.PosMax) * 1e6));
}

GVariant* TPlayerMpris::Metadata() const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    // The track id is always present, the NoTrack path when stopped.
    g_variant_builder_add(&b, "{sv}", "mpris:trackid",
                          g_variant_new_object_path(TrackId().c_str()));
    if (player_.Track) {
        const TVKAudioTrack& t = player_.NowPlaying;
        const char* artists[] = {t.Artist.c_str(), nullptr};
        g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(t.Title.c_str()));
        // MPRIS takes artists as a list; here it holds the single artist.
        g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
        if (!t.URL.empty())
            g_variant_builder_add(&b, "{sv}", "xesam:url", g_variant_new_string(t.URL.c_str()));
        if (gint64 len = LengthUs())
            g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(len));
    }
    return g_variant_builder_end(&b);
}

// Tells listeners only what changed, so a seek-bar tick sends nothing. Position is never sent:
// clients count it on from the rate and hear of jumps through Seeked.
void TPlayerMpris::Notify() {
    if (!playerReg_) return;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    bool any = false;
    // Each changed property goes into the builder and marks that a signal is needed.
    auto put = [&](const char* name, GVariant* v) {
        g_variant_builder_add(&b, "{sv}", name, v);
        any = true;
    };
    const std::string status = Status();
    // The stored strings start empty and the numbers at -1, so the first call sends every
    // property.
    if (status != lastStatus_) put("PlaybackStatus", g_variant_new_string(status.c_str()));
    lastStatus_ = status;
    // Track id, artist and title joined with newlines: a change in any of them resends Metadata.
    const std::string title = player_.Track ? TrackId() + "\n" + player_.NowPlaying.Artist + "\n" +
                                                  player_.NowPlaying.Title
                                            : std::string();
    const gint64 length = LengthUs();
    if (title != lastTitle_ || length != lastLength_) put("Metadata", Metadata());
    lastTitle_ = title;
    lastLength_ = length;
    if (player_.Volume != lastVolume_) put("Volume", g_variant_new_double(player_.Volume / 100.0));
    lastVolume_ = player_.Volume;
    const std::string loop = LoopStatusOf(player_.PlayMode);
    if (loop != lastLoop_) put("LoopStatus", g_variant_new_string(loop.c_str()));
    lastLoop_ = loop;
    // As an int, so it can differ from the initial -1.
    const int shuffle = ShuffleOf(player_.PlayMode);
    if (shuffle != lastShuffle_) put("Shuffle", g_variant_new_boolean(shuffle));
    lastShuffle_ = shuffle;
    const int canSeek = player_.Track && player_.PosMax;
    if (canSeek != lastCanSeek_) put("CanSeek", g_variant_new_boolean(canSeek));
    lastCanSeek_ = canSeek;
    if (!any) {
        // An unused builder must still be cleared to free what it holds.
        g_variant_builder_clear(&b);
        return;
    }
    // Passing the builder to g_variant_new ends it.
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kPlayerIface, &b, nullptr), nullptr);
}

// The position the player was moved to (the bar's, as the stream may still be on its way).
void TPlayerMpris::Seeked() {
    if (!playerReg_ || !player_.Track) return;
    const gint64 us = gint64(
        std::llround(player_.Audio().ChannelBytes2Seconds(player_.Track, player_.Position) * 1e6));
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, kPlayerIface, "Seeked",
                                  g_variant_new("(x)", us), nullptr);
}

void TPlayerMpris::SeekUs(gint64 us) {
    // Microseconds become a byte position, clamped to the 32-bit range; the mask clears the two
    // low bits, so 1003 becomes 1000.
    const double bytes = double(us) / 1e6 * kAudioBytesPerSecond;
    player_.SeekTo(uint32_t(std::min(bytes, 4294967295.0)) & ~uint32_t(3)); // whole frames
}

void TPlayerMpris::Call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* args, GDBusMethodInvocation* inv,
                        gpointer self) {
    // The static callback recovers the instance from the user data given at registration.
    auto* me = static_cast<TPlayerMpris*>(self);
    TPlay_Frame& p = me->player_;
    const std::string m = method;
    gint64 offset = 0, position = 0;
    const gchar* trackId = nullptr;
    if (m == "Seek") g_variant_get(args, "(x)", &offset);
    // "&o" borrows the path string from args, so it is copied into wanted before the call is
    // answered.
    if (m == "SetPosition") g_variant_get(args, "(&ox)", &trackId, &position);
    const std::string wanted = trackId ? trackId : "";
    // Answer first: a stream that opens holds the loop for a moment.
    g_dbus_method_invocation_return_value(inv, nullptr);
    if (m == "PlayPause")
        p.PlayPauseClick();
    else if (m == "Play") {
        // PlayPauseClick toggles, so Play calls it only when stopped or paused, and Pause only
        // pauses a playing track.
        if (!p.Track || p.TrackPause) p.PlayPauseClick();
    } else if (m == "Pause") {
        if (p.Track && !p.TrackPause) p.TogglePause();
    } else if (m == "Stop")
        p.StopClick();
    else if (m == "Next")
        p.ForwardClick();
    else if (m == "Previous")
        p.RewindClick();
    else if (m == "Raise") {
        if (me->onRaise) me->onRaise();
    } else if (m == "Seek") {
        if (!p.Track) return;
        // The offset is relative and the result never goes below 0: at 3 s, an offset of -5 s
        // seeks to 0.
        const gint64 to = std::max<gint64>(0, me->PositionUs() + offset);
        const gint64 length = me->LengthUs();
        // With a 180 s track, 178 s plus 5 s is past the end and goes to the next track; when the
        // length is unknown (0) the seek goes ahead anyway.
        if (length > 0 && to > length)
            p.ForwardClick(); // past the end: on to the next track
        else
            me->SeekUs(to);
    } else if (m == "SetPosition") {
        // Meant for another track, or outside this one: ignored.
        if (!p.Track || wanted != me->TrackId() || position < 0 || position > me->LengthUs())
            return;
        me->SeekUs(position);
    }
    // Quit: we cannot be quit from outside (CanQuit is false); OpenUri: no scheme is offered.
}

GVariant* TPlayerMpris::Get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* prop, GError**, gpointer self) {
    auto* me = static_cast<TPlayerMpris*>(self);
    const TPlay_Frame& p = me->player_;
    const std::string n = prop;
    if (n == "Identity") return g_variant_new_string("Zorvi");
    if (n == "DesktopEntry") return g_variant_new_string("zorvi");
    if (n == "SupportedUriSchemes" || n == "SupportedMimeTypes")
        return g_variant_new_strv(nullptr, 0);
    // Raise can only be offered when someone has set onRaise.
    if (n == "CanRaise") return g_variant_new_boolean(me->onRaise != nullptr);
    if (n == "PlaybackStatus") return g_variant_new_string(me->Status());
    if (n == "LoopStatus") return g_variant_new_string(LoopStatusOf(p.PlayMode));
    if (n == "Shuffle") return g_variant_new_boolean(ShuffleOf(p.PlayMode));
    // Playback has a single speed, so all three rates are 1.0.
    if (n == "Rate" || n == "MinimumRate" || n == "MaximumRate") return g_variant_new_double(1.0);
    // The player's 0..100 volume becomes MPRIS's 0..1: 45 gives 0.45.
    if (n == "Volume") return g_variant_new_double(p.Volume / 100.0);
    // Read fresh from the stream on each request; Notify never sends it.
    if (n == "Position") return g_variant_new_int64(me->PositionUs());
    if (n == "Metadata") return me->Metadata();
    if (n == "CanSeek") return g_variant_new_boolean(p.Track && p.PosMax);
    if (n == "CanGoNext" || n == "CanGoPrevious" || n == "CanPlay" || n == "CanPause" ||
        n == "CanControl")
        return g_variant_new_boolean(TRUE);
    return g_variant_new_boolean(FALSE); // CanQuit, HasTrackList
}

gboolean TPlayerMpris::Set(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* prop, GVariant* value, GError** error, gpointer self) {
    TPlay_Frame& p = static_cast<TPlayerMpris*>(self)->player_;
    const std::string n = prop;
    if (n == "Volume") {
        const double v = g_variant_get_double(value);
        p.SetVolumePosition(
            int(std::lround(std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0) * 100)));
    } else if (n == "LoopStatus") {
        const int mode = PlayModeForLoop(p.PlayMode, g_variant_get_string(value, nullptr));
        if (mode < 0) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "unknown loop status");
            return FALSE;
        }
        p.SetPlayMode(mode);
    } else if (n == "Shuffle") {
        p.SetPlayMode(PlayModeForShuffle(p.PlayMode, g_variant_get_boolean(value)));
    } else if (n == "Rate") {
        // One speed only; a rate of 0 means pause.
        if (g_variant_get_double(value) == 0.0 && p.Track && !p.TrackPause) p.TogglePause();
    }
    // Properties not handled above are accepted without effect.
    return TRUE;
}

} // namespace zrv
