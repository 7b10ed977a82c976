// The player on the session bus as an MPRIS 2 media player, so media keys and desktop controls
// drive it.
#pragma once

#include <gio/gio.h>

#include <string>

#include "music/play_frame.h"

namespace zrv {

class TPlayerMpris {
public:
    // Owns "org.mpris.MediaPlayer2.<name>" on the session bus; without a bus it does nothing.
    explicit TPlayerMpris(TPlay_Frame& player, const std::string& name = "zorvi");
    ~TPlayerMpris();
    TPlayerMpris(const TPlayerMpris&) = delete;
    TPlayerMpris& operator=(const TPlayerMpris&) = delete;

    bool exported() const { return playerReg_ != 0; }

private:
    TPlay_Frame& player_;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint rootReg_ = 0, playerReg_ = 0, nameId_ = 0;
    std::string lastStatus_, lastTitle_;

    const char* Status() const;
    GVariant* Metadata() const;
    void Notify();
    static void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant*, GDBusMethodInvocation* inv, gpointer self);
    static GVariant* Get(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
                         const gchar* prop, GError**, gpointer self);
};

} // namespace zrv
