// The discography's album rows in gtkmm: header with cover, title, date and hover buttons, the
// loading line and the track rows, stacked in a scroll box.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

#include "music/album_view.h"
#include "music/track_list_item_view.h"

namespace zrv {

class TAlbumListItemView : public Gtk::EventBox {
public:
    TAlbumListItemView(TAlbumView& view, TAlbumListItem& row);
    ~TAlbumListItemView() override;

    // Shows the row's state; called on its change events.
    void Refresh();

    Gtk::EventBox header;
    Gtk::Image cover;
    Gtk::Label title, date, loading{"Загрузка аудиозаписей..."};
    Gtk::Button btnDownload, btnToPlaylist;
    std::vector<std::unique_ptr<TTrackListItem>> trackRows;

private:
    TAlbumView& view_;
    TAlbumListItem& row_;
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL}, headerRow_{Gtk::ORIENTATION_HORIZONTAL},
        texts_{Gtk::ORIENTATION_VERTICAL}, trackPanel_{Gtk::ORIENTATION_VERTICAL};
    void BuildTracks();
};

class TAlbumListView : public Gtk::ScrolledWindow {
public:
    explicit TAlbumListView(TAlbumView& view);
    ~TAlbumListView() override;

    int RowCount() const { return int(rows_.size()); }
    TAlbumListItemView& RowView(int i) { return *rows_[size_t(i)]; }

private:
    TAlbumView& view_;
    Gtk::Box Container{Gtk::ORIENTATION_VERTICAL};
    std::vector<std::unique_ptr<TAlbumListItemView>> rows_;
    void Rebuild();
};

} // namespace zrv
