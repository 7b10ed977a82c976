// The album view's track row. Labels hold plain text, so "&" needs no escaping here.
#include "music/track_list_item_view.h"

namespace zrv {

TTrackListItem::TTrackListItem() {
    // Every row is at least 30 pixels high.
    set_size_request(-1, 30);
    btnPlay.set_image_from_icon_name("media-playback-start");
    btnPlay.set_tooltip_text("Воспроизвести");
    sBtn_ToPlayList.set_image_from_icon_name("list-add");
    sBtn_ToPlayList.set_tooltip_text("Добавить в плейлист Zorvi");
    sBtn_SaveTrack.set_image_from_icon_name("document-save");
    sBtn_SaveTrack.set_tooltip_text("Скачать композицию");
    for (Gtk::Button* b : {&btnPlay, &sBtn_ToPlayList, &sBtn_SaveTrack})
        b->set_relief(Gtk::RELIEF_NONE);
    // Hidden by default: show_all passes these two buttons by, and only MouseTarget shows them.
    sBtn_ToPlayList.set_no_show_all(true);
    sBtn_SaveTrack.set_no_show_all(true);
    lblTitle.set_xalign(0);
    lblTitle.set_ellipsize(Pango::ELLIPSIZE_END);
    lblArtist.set_xalign(0);
    lblArtist.get_style_context()->add_class("dim-label");
    texts_.pack_start(lblTitle, false, false);
    texts_.pack_start(lblArtist, false, false);
    row_.pack_start(btnPlay, false, false);
    row_.pack_start(texts_, true, true);
    row_.pack_end(sBtn_SaveTrack, false, false); // the download button rightmost
    row_.pack_end(sBtn_ToPlayList, false, false);
    add(row_);
    // The event box reports pointer motion only with this mask. Returning false lets the buttons
    // under the pointer still receive the event.
    add_events(Gdk::POINTER_MOTION_MASK);
    signal_motion_notify_event().connect([this](GdkEventMotion*) {
        if (onTrackMouseMove) onTrackMouseMove(this);
        return false;
    });
    btnPlay.signal_clicked().connect([this] { Command(tcPlay); });
    sBtn_SaveTrack.signal_clicked().connect([this] { Command(tcDownload); });
    sBtn_ToPlayList.signal_clicked().connect([this] { Command(tcToPlaylist); });
}

void TTrackListItem::Command(TTrackCommand c) {
    // The row knows neither its track nor its album number, so both are sent as 0.
    if (onTrackCommand) onTrackCommand(this, 0, 0, c);
}

void TTrackListItem::LoadTrack(const TMusicTrack& track) {
    // The label reads "number - title", for example "3 - Song". The tooltip carries the bare
    // title, since the label may be cut off with an ellipsis.
    lblTitle.set_text(std::to_string(track.number) + " - " + track.title);
    lblTitle.set_tooltip_text(track.title);
    lblArtist.set_text(track.trackartist);
}

void TTrackListItem::MouseTarget(bool over) {
    sBtn_ToPlayList.set_visible(over);
    sBtn_SaveTrack.set_visible(over);
}

} // namespace zrv
