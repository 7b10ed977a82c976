// MPRIS 2: play/pause, stop, next, previous and the playing track's metadata.
#include "music/player_mpris.h"

#include <cstring>

namespace zrv {

namespace {

const char* const kIntrospection = R"xml(
<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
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
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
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

} // namespace

TPlayerMpris::TPlayerMpris(TPlay_Frame& player, const std::string& name) : player_(player) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &TPlayerMpris::Call, &TPlayerMpris::Get, nullptr, {}};
    rootReg_ = g_dbus_connection_register_object(bus_, kPath, node_->interfaces[0], &vtable, this,
                                                 nullptr, nullptr);
    playerReg_ = g_dbus_connection_register_object(bus_, kPath, node_->interfaces[1], &vtable, this,
                                                   nullptr, nullptr);
    nameId_ = g_bus_own_name_on_connection(bus_, ("org.mpris.MediaPlayer2." + name).c_str(),
                                           G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                           nullptr);
    player_.onPlayState = [this](TPlay_Frame*) { Notify(); };
}

TPlayerMpris::~TPlayerMpris() {
    player_.onPlayState = nullptr;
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

GVariant* TPlayerMpris::Metadata() const {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "mpris:trackid",
                          g_variant_new_object_path("/org/zorvi/track/current"));
    if (player_.Track) {
        const TVKAudioTrack& t = player_.NowPlaying;
        const char* artists[] = {t.Artist.c_str(), nullptr};
        g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(t.Title.c_str()));
        g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
        if (!t.URL.empty())
            g_variant_builder_add(&b, "{sv}", "xesam:url", g_variant_new_string(t.URL.c_str()));
    }
    return g_variant_builder_end(&b);
}

// Tells listeners only what changed, so a seek-bar tick sends nothing.
void TPlayerMpris::Notify() {
    if (!playerReg_) return;
    std::string status = Status();
    std::string title =
        player_.Track ? player_.NowPlaying.Artist + "\n" + player_.NowPlaying.Title : std::string();
    if (status == lastStatus_ && title == lastTitle_) return;
    lastStatus_ = status;
    lastTitle_ = title;
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "PlaybackStatus", g_variant_new_string(status.c_str()));
    g_variant_builder_add(&b, "{sv}", "Metadata", Metadata());
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, "org.freedesktop.DBus.Properties",
                                  "PropertiesChanged",
                                  g_variant_new("(sa{sv}as)", kPlayerIface, &b, nullptr), nullptr);
}

void TPlayerMpris::Call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant*, GDBusMethodInvocation* inv, gpointer self) {
    TPlay_Frame& p = static_cast<TPlayerMpris*>(self)->player_;
    // Answer first: a stream that opens holds the loop for a moment.
    g_dbus_method_invocation_return_value(inv, nullptr);
    std::string m = method;
    if (m == "PlayPause")
        p.PlayPauseClick();
    else if (m == "Play") {
        if (!p.Track || p.TrackPause) p.PlayPauseClick();
    } else if (m == "Pause") {
        if (p.Track && !p.TrackPause) p.TogglePause();
    } else if (m == "Stop")
        p.StopClick();
    else if (m == "Next")
        p.ForwardClick();
    else if (m == "Previous")
        p.RewindClick();
}

GVariant* TPlayerMpris::Get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* prop, GError**, gpointer self) {
    auto* me = static_cast<TPlayerMpris*>(self);
    std::string n = prop;
    if (n == "Identity") return g_variant_new_string("Zorvi");
    if (n == "SupportedUriSchemes" || n == "SupportedMimeTypes")
        return g_variant_new_strv(nullptr, 0);
    if (n == "PlaybackStatus") return g_variant_new_string(me->Status());
    if (n == "Metadata") return me->Metadata();
    if (n == "CanGoNext" || n == "CanGoPrevious" || n == "CanPlay" || n == "CanPause" ||
        n == "CanControl")
        return g_variant_new_boolean(TRUE);
    return g_variant_new_boolean(FALSE); // CanQuit, CanRaise, HasTrackList, CanSeek
}

} // namespace zrv
