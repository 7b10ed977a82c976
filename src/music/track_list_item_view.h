// One catalogue track row of the album view: play, add to the playlist, download.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "music/audio_track.h"

namespace zrv {

class TTrackListItem : public Gtk::EventBox {
public:
    TTrackListItem();

    void LoadTrack(const TMusicTrack& track);
    // Shows the two right-hand buttons while the pointer is over the row.
    void MouseTarget(bool over);

    Gtk::Button btnPlay, sBtn_ToPlayList, sBtn_SaveTrack;
    Gtk::Label lblTitle, lblArtist;

    std::function<void(TTrackListItem*)> onTrackMouseMove;
    // The owner fills in the real track and album numbers.
    TTrackCommandEvent onTrackCommand;

private:
    Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL}, texts_{Gtk::ORIENTATION_VERTICAL};
    void Command(TTrackCommand c);
};

} // namespace zrv
