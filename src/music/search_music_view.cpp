// The music search's widgets; they show the frames' state and pass keys and clicks to them.
#include "music/search_music_view.h"

namespace zrv {

namespace {

// Adds a reference before wrapping, because the returned Glib::RefPtr takes over the reference it
// is given and the caller's pointer keeps its own. A null pointer gives an empty RefPtr, which Fit
// passes through unchanged.
Glib::RefPtr<Gdk::Pixbuf> Wrap(const TPixbufPtr& p) {
    return p ? Glib::wrap(GDK_PIXBUF(g_object_ref(p.get()))) : Glib::RefPtr<Gdk::Pixbuf>();
}

// Scales only when either side differs from `size`, and always to a size×size square without
// keeping the aspect ratio. For example, a 64×48 thumbnail at size 32 becomes 32×32. A picture
// already 32×32 is returned as the same object.
Glib::RefPtr<Gdk::Pixbuf> Fit(Glib::RefPtr<Gdk::Pixbuf> pb, int size) {
    if (pb && (pb->get_width() != size || pb->get_height() != size))
        pb = pb->scale_simple(size, size, Gdk::INTERP_BILINEAR);
    return pb;
}

// Small icons, so the search row stays one line high.
void Icon(Gtk::Button& b, const char* name) {
    // make_managed hands the image to the button, which frees it with itself.
    b.set_image(*Gtk::make_managed<Gtk::Image>(name, Gtk::ICON_SIZE_MENU));
    b.set_valign(Gtk::ALIGN_CENTER);
}

// The heading style shared by the artist, album and track sections: left-aligned, cut with an
// ellipsis when too long, and dimmed.
void Header(Gtk::Label& l) {
    l.set_xalign(0);
    l.set_ellipsize(Pango::ELLIPSIZE_END);
    l.set_margin_top(4);
    l.set_margin_bottom(2);
    l.get_style_context()->add_class("dim-label");
}

} // namespace

// --- suggestions ---

TSearchMusicPopupView::TSearchMusicPopupView(TSearchMusicPopupFrame& popup) : popup_(popup) {
    // No horizontal scroll bar, so the width follows the panel; a vertical bar appears only when
    // the lists outgrow it.
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    artists_ = Gtk::ListStore::create(cols_);
    albums_ = Gtk::ListStore::create(cols_);
    // Both lists use the same column record, a thumbnail and then a name. The album list is set up
    // even though Refresh keeps its panel hidden.
    for (auto [view, store] : {std::pair{&sLV_Artist, artists_}, std::pair{&sLV_Album, albums_}}) {
        view->set_model(store);
        view->set_headers_visible(false);
        view->append_column("", cols_.thumb);
        view->append_column("", cols_.name);
        view->set_activate_on_single_click(true);
        // A fixed 36-pixel column and a 34×33 cell keep every row the same height, whether or not
        // its 32-pixel thumbnail has arrived through SetThumb.
        view->get_column(0)->set_fixed_width(36);
        if (auto* r = view->get_column_cell_renderer(0)) r->set_fixed_size(34, 33);
    }
    for (Gtk::Label* l : {&lblArtists, &lblAlbums, &lblTracks})
        Header(*l);
    artistPanel_.pack_start(lblArtists, false, false);
    artistPanel_.pack_start(sLV_Artist, false, false);
    albumPanel_.pack_start(lblAlbums, false, false);
    albumPanel_.pack_start(sLV_Album, false, false);
    trackPanel_.pack_start(lblTracks, false, false);
    lblNotFound.set_margin_top(12);
    btnVKSearch.set_halign(Gtk::ALIGN_CENTER);
    btnVKSearch.set_margin_top(6);
    notFoundPanel_.pack_start(lblNotFound, false, false);
    notFoundPanel_.pack_start(btnVKSearch, false, false);
    // Each panel gets no_show_all so a parent's show_all cannot override the visibility Refresh
    // gives it. show_all_children runs first, so a panel's own children appear whenever Refresh
    // shows the panel.
    for (Gtk::Box* b : {&artistPanel_, &albumPanel_, &trackPanel_, &notFoundPanel_}) {
        b->set_margin_start(4);
        b->set_margin_end(4);
        b->set_no_show_all(true);
        b->show_all_children();
        box_.pack_start(*b, false, false);
    }
    add(box_);
    // With no_show_all on the scrolled window, a parent's show_all skips it and everything inside.
    // The box and the viewport made by add() are therefore shown here, and the window as a whole
    // appears only through Refresh and popup_.Visible.
    set_no_show_all(true);
    box_.show();
    if (Gtk::Widget* viewport = get_child()) viewport->show();

    // Turns a selection into a click. The handler reads the row index, then clears the selection
    // with filling_ set, so the clear's own changed signal returns early. Only then does it call
    // ArtistClick(row). Clearing first lets the same row be clicked again, and leaves nothing
    // selected if ArtistClick rebuilds the list.
    sLV_Artist.get_selection()->signal_changed().connect([this] {
        if (filling_) return;
        auto it = sLV_Artist.get_selection()->get_selected();
        if (!it) return;
        const int row = Gtk::TreePath(it)[0];
        filling_ = true;
        sLV_Artist.get_selection()->unselect_all();
        filling_ = false;
        popup_.ArtistClick(row);
    });
    btnVKSearch.signal_clicked().connect([this] { popup_.VKSearchClick(); });
    // The frame calls back into this view; the destructor resets both callbacks so the frame never
    // calls a destroyed view.
    popup_.onChange = [this](TSearchMusicPopupFrame*) { Refresh(); };
    popup_.onThumb = [this](TSearchMusicPopupFrame*, int row) { SetThumb(row); };
    Refresh();
}

TSearchMusicPopupView::~TSearchMusicPopupView() {
    popup_.onChange = nullptr;
    popup_.onThumb = nullptr;
}

void TSearchMusicPopupView::SetThumb(int row) {
    // A thumbnail can arrive for a row the store does not hold. This happens after a newer search
    // shortened the list, or before Refresh has filled it. With 3 rows listed, row 5 is ignored.
    if (row < 0 || size_t(row) >= popup_.Rows.size() || row >= int(artists_->children().size()))
        return;
    (*artists_->children()[unsigned(row)])[cols_.thumb] =
        Fit(Wrap(popup_.Rows[size_t(row)]->thumb), 32);
}

// The list is rebuilt only for a new search generation or a changed row count. A refresh caused by
// a header or visibility change keeps the rows and their scroll position. filling_ stays set
// around the rebuild so that clear() cannot look like a click to the selection handler.
void TSearchMusicPopupView::Refresh() {
    filling_ = true;
    if (shownGeneration_ != popup_.Generation ||
        artists_->children().size() != popup_.Rows.size()) {
        shownGeneration_ = popup_.Generation;
        artists_->clear();
        for (size_t i = 0; i < popup_.Rows.size(); ++i) {
            auto it = artists_->append();
            (*it)[cols_.name] = popup_.Rows[i]->name;
            (*it)[cols_.thumb] = Fit(Wrap(popup_.Rows[i]->thumb), 32);
        }
    }
    filling_ = false;
    lblArtists.set_text(popup_.ArtistsHeader);
    lblAlbums.set_text(popup_.AlbumsHeader);
    lblTracks.set_text(popup_.TracksHeader);
    artistPanel_.set_visible(popup_.ArtistPanelVisible);
    notFoundPanel_.set_visible(popup_.NotFoundVisible);
    // Album and track suggestions are not listed; their panels stay hidden.
    albumPanel_.set_visible(false);
    trackPanel_.set_visible(false);
    set_visible(popup_.Visible);
}

// --- biography ---

TSearchMusicInfoView::TSearchMusicInfoView(TSearchMusicInfoFrame& info)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), info_(info) {
    // The loading panel holds a caption over a progress bar. Its no_show_all means only Refresh
    // decides when it shows.
    lblLoading.set_margin_top(16);
    progress.set_margin_start(24);
    progress.set_margin_end(24);
    progress.set_margin_top(6);
    Pnl_Loading.pack_start(lblLoading, false, false);
    Pnl_Loading.pack_start(progress, false, false);
    Pnl_Loading.set_no_show_all(true);
    Pnl_Loading.show_all_children();
    sRichEdit1.set_editable(false);
    sRichEdit1.set_cursor_visible(false);
    sRichEdit1.set_wrap_mode(Gtk::WRAP_WORD);
    sRichEdit1.set_left_margin(6);
    sRichEdit1.set_right_margin(6);
    scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll_.add(sRichEdit1);
    scroll_.set_no_show_all(true);
    scroll_.show_all_children();
    pack_start(Pnl_Loading, false, false);
    pack_start(scroll_, true, true);
    set_no_show_all(true);
    info_.onChange = [this](TSearchMusicInfoFrame*) { Refresh(); };
    Refresh();
}

// The pulse timer is stopped first because its lambda calls into this view.
TSearchMusicInfoView::~TSearchMusicInfoView() {
    pulse_.disconnect();
    info_.onChange = nullptr;
}

void TSearchMusicInfoView::Refresh() {
    // CR LF from the page reads as one line break here.
    std::string text;
    // Every CR is dropped, so "a\r\nb" becomes "a\nb".
    for (char c : info_.Text)
        if (c != '\r') text += c;
    // The buffer is replaced only when the text differs, so an unchanged biography is not reloaded
    // on every refresh.
    if (sRichEdit1.get_buffer()->get_text() != text) sRichEdit1.get_buffer()->set_text(text);
    Pnl_Loading.set_visible(info_.LoadingVisible);
    scroll_.set_visible(info_.TextVisible);
    set_visible(info_.Visible);
    // The answer's size is not known ahead: the bar moves to show the search is alive.
    if (info_.LoadingVisible && !pulse_.connected()) {
        // Progress is on a 0–100 scale: 50 gives 0.5. The pulse calls that follow switch the bar
        // to activity mode.
        progress.set_fraction(info_.Progress / 100.0);
        pulse_ = Glib::signal_timeout().connect(
            [this] {
                progress.pulse();
                return true;
            },
            150);
    } else if (!info_.LoadingVisible) {
        pulse_.disconnect();
    }
}

// --- artist view ---

TSearchMusicArtistView::TSearchMusicArtistView(TSearchMusicArtistFrame& artist)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), InfoView(*artist.InfoFrame),
      AlbumsView(*artist.DiscographyFrame->View), artist_(artist) {
    // InfoView and AlbumsView are built from artist.InfoFrame and DiscographyFrame->View, so both
    // must exist before this view is made.
    picture.set_size_request(126, 126);
    lblCaption.set_xalign(0);
    lblCaption.get_style_context()->add_class("dim-label");
    lblName.set_xalign(0);
    lblName.set_line_wrap(true);
    lblName.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    btnInfo.set_tooltip_text("Информация об исполнителе");
    btnAlbums.set_tooltip_text("Дискография исполнителя");
    // The casts give the initializer list one element type, Gtk::Button*; the toggle buttons
    // derive from it.
    for (Gtk::Button* b :
         {static_cast<Gtk::Button*>(&btnInfo), static_cast<Gtk::Button*>(&btnAlbums), &btnTracks})
        tabs_.pack_start(*b, false, false);
    tabs_.set_spacing(2);
    tabs_.set_valign(Gtk::ALIGN_END);
    side_.set_spacing(2);
    side_.pack_start(lblCaption, false, false);
    side_.pack_start(lblName, false, false);
    top_.set_spacing(6);
    top_.set_margin_top(4);
    top_.set_margin_start(4);
    top_.pack_start(picture, false, false);
    top_.pack_start(side_, true, true);
    tabs_.set_margin_start(4);
    pack_start(top_, false, false);
    pack_start(tabs_, false, false);
    pack_start(InfoView, true, true);
    pack_start(AlbumsView, true, true);
    set_spacing(4);
    show_all_children();
    // Set after show_all_children, so the albums view is already shown once. From here on, later
    // show_all calls leave it alone and only Refresh sets it, from DiscographyFrame->Visible.
    AlbumsView.set_no_show_all(true);
    set_no_show_all(true);

    // set_active in Refresh also fires toggled; updating_ keeps those programmatic changes from
    // counting as clicks.
    btnInfo.signal_toggled().connect([this] {
        if (updating_) return;
        artist_.InfoTabClick();
        Refresh(); // a click on the open tab keeps it pressed
    });
    btnAlbums.signal_toggled().connect([this] {
        if (updating_) return;
        artist_.AlbumsTabClick();
        Refresh();
    });
    btnTracks.signal_clicked().connect([this] { artist_.TracksClick(); });
    artist_.onChange = [this](TSearchMusicArtistFrame*) { Refresh(); };
    artist_.DiscographyFrame->onChange = [this](TSearchMusicDiscographyFrame*) { Refresh(); };
    Refresh();
}

TSearchMusicArtistView::~TSearchMusicArtistView() {
    artist_.onChange = nullptr;
    artist_.DiscographyFrame->onChange = nullptr;
}

void TSearchMusicArtistView::Refresh() {
    updating_ = true;
    // The name is escaped before it goes into markup, so "&" or "<" in it shows literally.
    lblName.set_markup("<b><big>" + Glib::Markup::escape_text(artist_.ArtistName) + "</big></b>");
    if (artist_.Picture) {
        picture.set(Fit(Wrap(artist_.Picture), 126));
    } else { // white until the picture comes
        // Built once and shared by every artist view. 0xffffffff is opaque white; the alpha byte
        // is unused because the pixbuf has no alpha channel.
        static const Glib::RefPtr<Gdk::Pixbuf> white = [] {
            auto pb = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 126, 126);
            pb->fill(0xffffffff);
            return pb;
        }();
        picture.set(white);
    }
    // The tab buttons always follow CurTab, whatever toggled state the click left behind.
    btnInfo.set_active(artist_.CurTab == matInfo);
    btnAlbums.set_active(artist_.CurTab == matAlbums);
    AlbumsView.set_visible(artist_.DiscographyFrame->Visible);
    set_visible(artist_.Visible);
    updating_ = false;
}

// --- search box ---

TSearchMusicTabSheetView::TSearchMusicTabSheetView(TSearchMusicTabSheetFrame& frame)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), PopupView(*frame.SearchMusicPopup_Frame),
      ArtistView(*frame.SearchMusicArtist_Frame), frame_(frame) {
    // The symbolic names: the theme has no coloured clear icon, and the
    // missing-icon picture made the row taller when the button appeared.
    Icon(ClearAudioSB, "edit-clear-symbolic");
    ClearAudioSB.set_tooltip_markup("<i>Очистить фильтр</i>");
    ClearAudioSB.set_relief(Gtk::RELIEF_NONE);
    // no_show_all keeps searchRow_.show_all from revealing the button; Refresh shows it from
    // ClearVisible.
    ClearAudioSB.set_no_show_all(true);
    // show_all passes this button by, so its picture is shown here.
    ClearAudioSB.get_image()->show();
    Icon(AudioSearchBtn, "system-search-symbolic");
    EdAudioSearch.set_valign(Gtk::ALIGN_CENTER);
    EdAudioSearch.set_width_chars(8);
    AudioSearchBtn.set_tooltip_text("Искать через ВКонтакте");
    searchRow_.set_spacing(4);
    searchRow_.set_margin_top(4);
    searchRow_.set_margin_start(4);
    searchRow_.set_margin_end(4);
    searchRow_.pack_start(lblSearch, false, false);
    searchRow_.pack_start(EdAudioSearch, true, true);
    searchRow_.pack_start(ClearAudioSB, false, false);
    searchRow_.pack_start(AudioSearchBtn, false, false);
    pack_start(searchRow_, false, false);
    pack_start(PopupView, true, true);
    pack_start(ArtistView, true, true);
    // This shows every widget of the row except the clear button. PopupView and ArtistView keep
    // their no_show_all and follow their frames.
    searchRow_.show_all();

    EdAudioSearch.signal_changed().connect([this] {
        // Text that Refresh writes itself is not reported back, so only typing reaches the frame.
        if (!updating_) frame_.EdAudioSearchChange(EdAudioSearch.get_text());
    });
    // Connected before the default handler and returning false, so the entry still handles the
    // release after the frame hears of it.
    EdAudioSearch.signal_key_release_event().connect(
        [this](GdkEventKey*) {
            frame_.EdAudioSearchKeyUp();
            return false;
        },
        false);
    EdAudioSearch.signal_key_press_event().connect(
        [this](GdkEventKey* e) {
            const bool enter = e->keyval == GDK_KEY_Return || e->keyval == GDK_KEY_KP_Enter;
            // Returning true on Enter stops the entry's own handling of the key; any other key
            // goes on as usual.
            return frame_.EdAudioSearchKeyPress(enter);
        },
        false);
    ClearAudioSB.signal_clicked().connect([this] { frame_.ClearAudioSBClick(); });
    AudioSearchBtn.signal_clicked().connect([this] { frame_.doVKSearch(); });
    frame_.onChange = [this](TSearchMusicTabSheetFrame*) { Refresh(); };
    Refresh();
}

TSearchMusicTabSheetView::~TSearchMusicTabSheetView() {
    frame_.onChange = nullptr;
}

void TSearchMusicTabSheetView::Refresh() {
    // The entry is written only when the frame's text differs, so typing in progress is not reset.
    // The cursor then moves to the end, for example after the clear button empties the box.
    if (EdAudioSearch.get_text() != frame_.EdAudioSearch) {
        updating_ = true;
        EdAudioSearch.set_text(frame_.EdAudioSearch);
        EdAudioSearch.set_position(-1);
        updating_ = false;
    }
    ClearAudioSB.set_visible(frame_.ClearVisible);
}

} // namespace zrv
