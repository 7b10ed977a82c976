// The player on the session bus as an MPRIS 2 media player, so media keys and desktop controls
// drive it.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "music/play_frame.h"

namespace zrv {

// The play modes as MPRIS sees them: a loop status and a shuffle switch.
const char* LoopStatusOf(int playMode); // "None", "Track" or "Playlist"
bool ShuffleOf(int playMode);
// The mode a client's loop status or shuffle switch asks for; -1 for a loop status we do not
// know.
int PlayModeForLoop(int playMode, const std::string& loop);
int PlayModeForShuffle(int playMode, bool shuffle);

class TPlayerMpris {
public:
    // Owns "org.mpris.MediaPlayer2.<name>" on the session bus; without a bus it does nothing.
    explicit TPlayerMpris(TPlay_Frame& player, const std::string& name = "zorvi");
    ~TPlayerMpris();
    TPlayerMpris(const TPlayerMpris&) = delete;
    TPlayerMpris& operator=(const TPlayerMpris&) = delete;

    bool exported() const { return playerReg_ != 0; }
    // A client asked for the program's window (Raise).
    std::function<void()> onRaise;

private:
    TPlay_Frame& player_;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint rootReg_ = 0, playerReg_ = 0, nameId_ = 0;
    // What listeners were last told, so only changes go out.
    std::string lastStatus_, lastTitle_, lastLoop_;
    int lastVolume_ = -1, lastShuffle_ = -1, lastCanSeek_ = -1;
    gint64 lastLength_ = -1;

    const char* Status() const;
    std::string TrackId() const;
    gint64 PositionUs() const;
    gint64 LengthUs() const;
    GVariant* Metadata() const;
    void Notify();
    void Seeked();
    void SeekUs(gint64 us);
    static void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* args, GDBusMethodInvocation* inv,
                     gpointer self);
    static GVariant* Get(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
                         const gchar* prop, GError**, gpointer self);
    static gboolean Set(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
                        const gchar* prop, GVariant* value, GError** error, gpointer self);
};

} // namespace zrv
