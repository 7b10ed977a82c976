// The music search of the "Аудио" page in gtkmm: the search row, the suggestions, the artist view
// with its biography and discography tabs.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "music/album_view_view.h"
#include "music/search_music_tab_sheet.h"

namespace zrv {

// A scrolling list of artist suggestions, plus a "not found" panel with a VK search button. Album
// and track panels exist but are kept hidden. It mirrors TSearchMusicPopupFrame through its
// onChange and onThumb callbacks.
class TSearchMusicPopupView : public Gtk::ScrolledWindow {
public:
    explicit TSearchMusicPopupView(TSearchMusicPopupFrame& popup);
    ~TSearchMusicPopupView() override;
    void Refresh();

    Gtk::Label lblArtists, lblAlbums, lblTracks, lblNotFound{"Ничего не найдено"};
    Gtk::TreeView sLV_Artist, sLV_Album;
    Gtk::Button btnVKSearch{"Искать через ВКонтакте"};

private:
    // One column record serves both stores: a scaled thumbnail, then the name.
    struct Columns : Gtk::TreeModelColumnRecord {
        Gtk::TreeModelColumn<Glib::RefPtr<Gdk::Pixbuf>> thumb;
        Gtk::TreeModelColumn<Glib::ustring> name;
        Columns() {
            add(thumb);
            add(name);
        }
    } cols_;
    // Held by reference: the frame must outlive the view, whose destructor clears the frame's
    // callbacks.
    TSearchMusicPopupFrame& popup_;
    Glib::RefPtr<Gtk::ListStore> artists_, albums_;
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL}, artistPanel_{Gtk::ORIENTATION_VERTICAL},
        albumPanel_{Gtk::ORIENTATION_VERTICAL}, trackPanel_{Gtk::ORIENTATION_VERTICAL},
        notFoundPanel_{Gtk::ORIENTATION_VERTICAL};
    // Set while the view changes the list or its selection itself, so the selection handler
    // ignores those changes.
    bool filling_ = false;
    unsigned shownGeneration_ = 0; // the search whose rows the list holds
    void SetThumb(int row);
};

class TSearchMusicInfoView : public Gtk::Box {
public:
    explicit TSearchMusicInfoView(TSearchMusicInfoFrame& info);
    ~TSearchMusicInfoView() override;
    void Refresh();

    Gtk::Box Pnl_Loading{Gtk::ORIENTATION_VERTICAL};
    Gtk::Label lblLoading{"Поиск досье..."};
    Gtk::ProgressBar progress;
    Gtk::TextView sRichEdit1;

private:
    TSearchMusicInfoFrame& info_;
    Gtk::ScrolledWindow scroll_;
    // The progress pulse timer, connected only while the loading panel is visible.
    sigc::connection pulse_;
};

class TSearchMusicArtistView : public Gtk::Box {
public:
    explicit TSearchMusicArtistView(TSearchMusicArtistFrame& artist);
    ~TSearchMusicArtistView() override;
    void Refresh();

    Gtk::Image picture;
    Gtk::Label lblCaption{"Исполнитель:"}, lblName;
    Gtk::ToggleButton btnInfo{"Досье"}, btnAlbums{"Альбомы"};
    Gtk::Button btnTracks{"   Композиции"};
    TSearchMusicInfoView InfoView;
    TAlbumListView AlbumsView;

private:
    TSearchMusicArtistFrame& artist_;
    Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL}, side_{Gtk::ORIENTATION_VERTICAL},
        tabs_{Gtk::ORIENTATION_HORIZONTAL};
    // Set during Refresh so the toggled handlers ignore the buttons' programmatic state changes.
    bool updating_ = false;
};

class TSearchMusicTabSheetView : public Gtk::Box {
public:
    explicit TSearchMusicTabSheetView(TSearchMusicTabSheetFrame& frame);
    ~TSearchMusicTabSheetView() override;
    void Refresh();

    Gtk::Label lblSearch{"Поиск:"};
    Gtk::Entry EdAudioSearch;
    Gtk::Button ClearAudioSB, AudioSearchBtn;
    TSearchMusicPopupView PopupView;
    TSearchMusicArtistView ArtistView;

private:
    TSearchMusicTabSheetFrame& frame_;
    Gtk::Box searchRow_{Gtk::ORIENTATION_HORIZONTAL};
    // Set while Refresh writes the entry, so the changed handler does not send the text back to
    // the frame.
    bool updating_ = false;
};

} // namespace zrv
