// The player's gtkmm face: playlist, buttons, seek and volume bars, scrolling title and spectrum.
#pragma once

#include <gtkmm.h>

#include "music/play_frame.h"

namespace zrv {

class TPlay_FrameView : public Gtk::Box {
public:
    explicit TPlay_FrameView(TPlay_Frame& player);
    ~TPlay_FrameView() override;

    TPlay_Frame& Player() { return player_; }
    // Shows the player's state; called on its change events.
    void Refresh();

    // Controls, by the names the player's layout gives them.
    Gtk::TreeView LVPlayList;
    Gtk::Scale tbPosition{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Scale AudioPlayerVolume{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Button imRewind, imPlayPause, imStop, imForward, imRepeat, imMute;
    Gtk::DrawingArea PaintFrame, TitlePB;
    Gtk::Label lbDuration, LbDuration2;
    // Holds lbDuration in the spectrum's place; black while the shape shows, and it takes the
    // clicks the label cannot.
    Gtk::EventBox Shape1;
    // The volume bar's position, above the bar while it moves.
    Gtk::Window volumeTip{Gtk::WINDOW_POPUP};
    Gtk::Menu PlayListPopup1;
    Gtk::MenuItem N4{"Проиграть"}, N1{"Скачать"}, N11{"Копировать ссылку"}, N2{"Удалить из списка"},
        N5{"Очистить плейлист"};
    Gtk::SeparatorMenuItem N3;

private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<Glib::ustring> caption;
        Columns() { add(caption); }
    } cols_;
    TPlay_Frame& player_;
    Glib::RefPtr<Gtk::ListStore> store_;
    Gtk::ScrolledWindow scroll_;
    Gtk::Box buttons_{Gtk::ORIENTATION_HORIZONTAL}, titleRow_{Gtk::ORIENTATION_HORIZONTAL};
    Gtk::Image playImg_, repeatImg_, muteImg_;
    bool updating_ = false;
    int dragFrom_ = -1;
    // What the spectrum box shows: the spectrum, the time on the black shape, the time alone.
    enum class TBox { Spectrum, TimeOnShape, Time } box_ = TBox::Spectrum;
    Gtk::Label volumeTipText_;
    sigc::connection volumeTipHide_;
    bool volumeHeld_ = false;
    void ShowVolumeTip();
    void HideVolumeTipLater();
    // The spectrum picture's pixels seen as a cairo surface, made once per buffer.
    Cairo::RefPtr<Cairo::ImageSurface> spectrumPicture_;
    const void* spectrumPixels_ = nullptr;

    void RebuildRows();
    void SyncSelection();
    int RowAt(double x, double y);
    bool DrawTitle(const Cairo::RefPtr<Cairo::Context>& cr);
    bool DrawSpectrum(const Cairo::RefPtr<Cairo::Context>& cr);
    bool ListButtonPress(GdkEventButton* e);
    bool ListButtonRelease(GdkEventButton* e);
    bool ListKeyPress(GdkEventKey* e);
};

} // namespace zrv
