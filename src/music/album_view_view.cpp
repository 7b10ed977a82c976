// Album rows as widgets: they show the row logic and pass the pointer and the clicks to it.
#include "music/album_view_view.h"

namespace zrv {

namespace {

// The rows' look, scoped to their own classes: the header's two skin sections (plain while
// closed, sunk while open) and track rows compact enough for their 30 pixels.
void InstallCss() {
    // The initializer of this static local runs once, so the provider goes onto the default screen
    // a single time however many row widgets are built; its application priority puts these rules
    // above the theme's own rules for the same selectors.
    static const bool done = [] {
        auto c = Gtk::CssProvider::create();
        c->load_from_data(
            ".zrv-album-header { background-color: alpha(currentColor, 0.06); }"
            ".zrv-album-header.low { background-color: alpha(currentColor, 0.14); }"
            ".zrv-album-date { font-size: smaller; }"
            ".zrv-album-title { font-size: larger; }"
            ".zrv-album-tracks button { padding: 0 2px; min-height: 0; min-width: 0; }"
            ".zrv-album-tracks label { font-size: smaller; }");
        Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), c,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return true;
    }();
    (void)done;
}

void Style(Gtk::Widget& w, const char* cls) {
    w.get_style_context()->add_class(cls);
}

} // namespace

// Builds the header over a hidden track panel, routes pointer and clicks to the row logic, and
// takes the row's onChange so each later change of the row reaches Refresh.
TAlbumListItemView::TAlbumListItemView(TAlbumView& view, TAlbumListItem& row)
    : view_(view), row_(row) {
    InstallCss();
    Style(header, "zrv-album-header");
    Style(trackPanel_, "zrv-album-tracks");
    header.set_size_request(-1, TAlbumListItem::kHeaderHeight);
    cover.set_size_request(34, 34);
    Style(title, "zrv-album-title");
    Style(date, "zrv-album-date");
    for (Gtk::Label* l : {&title, &date}) {
        l->set_xalign(0);
        l->set_ellipsize(Pango::ELLIPSIZE_END);
    }
    date.get_style_context()->add_class("dim-label");
    btnDownload.set_image_from_icon_name("document-save");
    btnDownload.set_tooltip_text("Скачать альбом");
    btnToPlaylist.set_image_from_icon_name("list-add");
    btnToPlaylist.set_tooltip_text("Добавить в плейлист Zorvi");
    for (Gtk::Button* b : {&btnDownload, &btnToPlaylist}) {
        b->set_relief(Gtk::RELIEF_NONE);
        b->set_valign(Gtk::ALIGN_CENTER);
        // No-show-all keeps show_all_children from showing the buttons; only Refresh makes them
        // visible, from row_.ButtonsVisible.
        b->set_no_show_all(true);
    }
    texts_.set_valign(Gtk::ALIGN_CENTER);
    texts_.pack_start(title, false, false);
    texts_.pack_start(date, false, false);
    headerRow_.set_spacing(4);
    headerRow_.pack_start(cover, false, false, 2);
    headerRow_.pack_start(texts_, true, true);
    headerRow_.pack_end(btnDownload, false, false);
    headerRow_.pack_end(btnToPlaylist, false, false);
    header.add(headerRow_);
    header.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::POINTER_MOTION_MASK);
    header.signal_button_press_event().connect([this](GdkEventButton* e) {
        // Only plain left presses reach the row: the extra GDK_2BUTTON_PRESS of a double click is
        // dropped, so a double click counts as two header clicks. Returning true keeps the press
        // from the containers.
        if (e->button == 1 && e->type == GDK_BUTTON_PRESS) row_.HeaderClick();
        return true;
    });
    header.signal_motion_notify_event().connect([this](GdkEventMotion*) {
        // Index -1 tells the row the pointer is over the header, so no track stays highlighted.
        row_.TrackMouseMove(-1);
        return false;
    });
    btnDownload.signal_clicked().connect([this] { row_.DownloadClick(); });
    btnToPlaylist.signal_clicked().connect([this] { row_.ToPlaylistClick(); });

    loading.set_size_request(-1, 45);
    loading.set_no_show_all(true);
    trackPanel_.pack_start(loading, false, false);
    // The panel and its loading line stay hidden until Refresh shows them from Expanded and
    // Loading().
    trackPanel_.set_no_show_all(true);
    box_.pack_start(header, false, false);
    box_.pack_start(trackPanel_, false, false);
    add(box_);
    add_events(Gdk::LEAVE_NOTIFY_MASK | Gdk::POINTER_MOTION_MASK);
    signal_leave_notify_event().connect([this](GdkEventCrossing* e) {
        // Crossing into a child (GDK_NOTIFY_INFERIOR) is not leaving the row, so moving from the
        // header onto a track row keeps the hover; only a real exit reaches the album view.
        if (e->detail != GDK_NOTIFY_INFERIOR) view_.AlbumMouseLeave(&row_);
        return false;
    });
    // TAlbumListView's destructor clears this hook again, since the rows can outlive their
    // widgets.
    row_.onChange = [this](TAlbumListItem*) { Refresh(); };
    show_all_children();
    Refresh();
}

// The row logic may already be gone (a new album list replaced it).
TAlbumListItemView::~TAlbumListItemView() = default;

// Makes one widget per row_.tracks entry, named for example Track_3_0 for album 3's first track.
// Each callback captures its own index by value, so commands and hover reach the row logic as
// track positions.
void TAlbumListItemView::BuildTracks() {
    for (auto& t : trackRows)
        trackPanel_.remove(*t);
    trackRows.clear();
    for (size_t i = 0; i < row_.tracks.size(); ++i) {
        auto t = std::make_unique<TTrackListItem>();
        t->set_name("Track_" + std::to_string(row_.albumID) + "_" + std::to_string(i));
        t->LoadTrack(row_.tracks[i]);
        const int index = int(i);
        t->onTrackCommand = [this, index](void*, int, int, TTrackCommand c) {
            row_.TrackCommand(index, c);
        };
        t->onTrackMouseMove = [this, index](TTrackListItem*) { row_.TrackMouseMove(index); };
        trackPanel_.pack_start(*t, false, false);
        t->show_all();
        // Every track starts unhighlighted; Refresh then marks the one under the pointer.
        t->MouseTarget(false);
        trackRows.push_back(std::move(t));
    }
}

void TAlbumListItemView::Refresh() {
    set_name("AlbumItem" + std::to_string(row_.albumID));
    title.set_text(row_.Title);
    header.set_tooltip_text(row_.Hint);
    date.set_text(row_.DateText);
    if (row_.Cover) {
        // The wrapper takes over the added reference, so releasing it leaves the row's own
        // reference to the cover intact. Covers over 34 pixels either way are scaled to 34 by 34;
        // smaller ones are kept.
        Glib::RefPtr<Gdk::Pixbuf> pb = Glib::wrap(GDK_PIXBUF(g_object_ref(row_.Cover.get())));
        if (pb->get_width() > 34 || pb->get_height() > 34)
            pb = pb->scale_simple(34, 34, Gdk::INTERP_BILINEAR);
        cover.set(pb);
    } else {
        cover.clear();
    }
    if (row_.HeaderSkin == "PANEL_LOW")
        header.get_style_context()->add_class("low");
    else
        header.get_style_context()->remove_class("low");
    btnDownload.set_visible(row_.ButtonsVisible);
    btnToPlaylist.set_visible(row_.ButtonsVisible);
    // Rebuilt only when the counts differ, as when 12 tracks arrive for a row that had none;
    // otherwise only the highlight moves to mouseOverTrack.
    if (trackRows.size() != row_.tracks.size()) BuildTracks();
    for (size_t i = 0; i < trackRows.size(); ++i)
        trackRows[i]->MouseTarget(int(i) == row_.mouseOverTrack);
    loading.set_visible(row_.Loading());
    trackPanel_.set_visible(row_.Expanded);
    // The height request follows Height(), so the scroll range matches each row's state.
    set_size_request(-1, row_.Height());
}

TAlbumListView::TAlbumListView(TAlbumView& view) : view_(view) {
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    add(Container);
    // Any Clear or LoadAlbums of the view now rebuilds all row widgets.
    view_.onRowsChanged = [this](TAlbumView*) { Rebuild(); };
    Rebuild();
}

TAlbumListView::~TAlbumListView() {
    // Both hooks are cleared before the widgets go, so a later change of the view or its rows
    // calls no destroyed widget.
    view_.onRowsChanged = nullptr;
    for (int i = 0; i < view_.Count(); ++i)
        view_.Row(i).onChange = nullptr; // the rows outlive their widgets here
    rows_.clear();
}

void TAlbumListView::Rebuild() {
    // Hidden while the rows are replaced, so the box does not lay out every step.
    Container.hide();
    // Each widget leaves the box before its unique_ptr destroys it.
    for (auto& r : rows_)
        Container.remove(*r);
    rows_.clear();
    for (int i = 0; i < view_.Count(); ++i) {
        auto r = std::make_unique<TAlbumListItemView>(view_, view_.Row(i));
        Container.pack_start(*r, false, false);
        r->show();
        rows_.push_back(std::move(r));
    }
    Container.show();
}

} // namespace zrv
