// The player's widgets: they only show TPlay_Frame and pass the user's actions to it.
#include "music/play_frame_view.h"

namespace zrv {

namespace {
const char* const kRepeatIcons[4] = {"media-playlist-repeat", "media-playlist-repeat-song-symbolic",
                                     "media-playlist-shuffle", "media-playback-stop"};
}

// Builds the widget tree, wires every user action to the player and hooks the player's change
// callbacks back to this view. The view keeps no playback state of its own: Refresh copies the
// player's fields into the widgets, and the handlers below only forward to player methods.
TPlay_FrameView::TPlay_FrameView(TPlay_Frame& player)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), player_(player) {
    // The store must exist before set_model; RebuildRows later sizes it to the player's row count.
    store_ = Gtk::ListStore::create(cols_);
    LVPlayList.set_model(store_);
    LVPlayList.append_column("Плейлист", cols_.caption);
    if (auto* c = LVPlayList.get_column(0)) {
        c->set_fixed_width(310);
        c->set_min_width(250);
    }
    // Several rows can be selected; SyncSelection copies the whole selection into the items'
    // selected flags, which moving and removing rows go by.
    LVPlayList.get_selection()->set_mode(Gtk::SELECTION_MULTIPLE);
    scroll_.add(LVPlayList);
    // No horizontal bar, so the fixed-width column decides the list's width; the vertical bar
    // appears only when the rows overflow.
    scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroll_.set_vexpand(true);

    TitlePB.set_size_request(-1, 18);
    TitlePB.set_hexpand(true);
    titleRow_.pack_start(TitlePB, true, true);
    titleRow_.pack_start(LbDuration2, false, false, 4);

    tbPosition.set_draw_value(false);
    // A placeholder range; Refresh replaces it with 0..PosMax.
    tbPosition.set_range(0, 1);
    AudioPlayerVolume.set_range(0, 100);
    AudioPlayerVolume.set_value(100);
    AudioPlayerVolume.set_draw_value(false);
    AudioPlayerVolume.set_size_request(80, -1);
    PaintFrame.set_size_request(player_.SpectrumWidth, player_.SpectrumHeight);
    Shape1.set_size_request(player_.SpectrumWidth, player_.SpectrumHeight);
    Shape1.add(lbDuration);
    // Keeps show_all from showing the shape; only Refresh decides whether it is visible.
    Shape1.set_no_show_all(true);
    Shape1.set_visible_window(true);
    // Needed because no_show_all on Shape1 also stops show_all from reaching its child label.
    lbDuration.show();
    {
        // The time on the black shape is as light as the spectrum's peaks, and small enough for
        // the box.
        auto css = Gtk::CssProvider::create();
        // A provider added to a style context applies to that widget alone, so it is added to both
        // the shape and the label; the "label" rule only takes effect through the label's own
        // context. Refresh toggles zrv-on-shape.
        css->load_from_data(".zrv-time-box { font-size: 7.5pt; }"
                            ".zrv-on-shape { background-color: #000000; }"
                            ".zrv-on-shape label { color: #FFFFFF; }");
        for (Gtk::Widget* w :
             {static_cast<Gtk::Widget*>(&Shape1), static_cast<Gtk::Widget*>(&lbDuration)})
            w->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        lbDuration.get_style_context()->add_class("zrv-time-box");
    }
    volumeTip.add(volumeTipText_);
    volumeTipText_.set_margin_start(4);
    volumeTipText_.set_margin_end(4);
    volumeTipText_.show();
    // Gives the popup window the theme's tooltip look.
    volumeTip.get_style_context()->add_class("tooltip");

    imRewind.set_image_from_icon_name("media-skip-backward");
    // The images are members so Refresh can change their icons without replacing the buttons'
    // images.
    imPlayPause.set_image(playImg_);
    imStop.set_image_from_icon_name("media-playback-stop");
    imForward.set_image_from_icon_name("media-skip-forward");
    imRepeat.set_image(repeatImg_);
    imMute.set_image(muteImg_);
    for (Gtk::Widget* w :
         {static_cast<Gtk::Widget*>(&imRewind), static_cast<Gtk::Widget*>(&imPlayPause),
          static_cast<Gtk::Widget*>(&imStop), static_cast<Gtk::Widget*>(&imForward),
          static_cast<Gtk::Widget*>(&imRepeat)})
        buttons_.pack_start(*w, false, false);
    buttons_.pack_start(PaintFrame, false, false, 3);
    buttons_.pack_start(Shape1, false, false, 3);
    buttons_.pack_end(AudioPlayerVolume, false, false);
    buttons_.pack_end(imMute, false, false);

    pack_start(scroll_, true, true);
    pack_start(titleRow_, false, false);
    pack_start(tbPosition, false, false);
    pack_start(buttons_, false, false);

    // The four track items come first because ListButtonPress hides them as a group when the click
    // is not over a row; the separator and "clear" stay visible.
    for (Gtk::MenuItem* i : {&N4, &N1, &N11, &N2})
        PlayListPopup1.append(*i);
    PlayListPopup1.append(N3);
    PlayListPopup1.append(N5);
    PlayListPopup1.show_all();

    imPlayPause.signal_clicked().connect([this] { player_.PlayPauseClick(); });
    imStop.signal_clicked().connect([this] { player_.StopClick(); });
    imForward.signal_clicked().connect([this] { player_.ForwardClick(); });
    imRewind.signal_clicked().connect([this] { player_.RewindClick(); });
    imMute.signal_clicked().connect([this] { player_.MuteClick(); });
    // A raw press rather than clicked, so the handler can tell the left button (1) from the
    // others; returning true keeps the button from running its own click.
    imRepeat.signal_button_press_event().connect(
        [this](GdkEventButton* e) {
            player_.RepeatMouseDown(e->button == 1);
            return true;
        },
        false);
    AudioPlayerVolume.signal_value_changed().connect([this] {
        // Refresh sets the value itself; without this guard each refresh would echo the value back
        // into the player.
        if (updating_) return;
        player_.SetVolumePosition(int(AudioPlayerVolume.get_value()));
        ShowVolumeTip();
    });
    // Connected before the default handler, and returning false, so the scale still drags
    // normally; while held, the tip stays up instead of hiding after a delay.
    AudioPlayerVolume.signal_button_press_event().connect(
        [this](GdkEventButton*) {
            volumeHeld_ = true;
            ShowVolumeTip();
            return false;
        },
        false);
    AudioPlayerVolume.signal_button_release_event().connect(
        [this](GdkEventButton*) {
            volumeHeld_ = false;
            // The tip stays up briefly after release, then HideVolumeTipLater hides it.
            HideVolumeTipLater();
            return false;
        },
        false);
    tbPosition.signal_value_changed().connect([this] {
        // Only user moves seek; values set by Refresh are skipped.
        if (!updating_) player_.SetSeekPosition(uint32_t(tbPosition.get_value()));
    });
    LVPlayList.signal_row_activated().connect(
        [this](const Gtk::TreeModel::Path& p, Gtk::TreeViewColumn*) {
            // The list is flat, so the path's first index is the row number in the player's list.
            if (!p.empty()) player_.PlayRow(p[0]);
        });
    // Connected before the tree view's default handler so a right click can be swallowed before it
    // changes the selection.
    LVPlayList.signal_button_press_event().connect(
        sigc::mem_fun(*this, &TPlay_FrameView::ListButtonPress), false);
    LVPlayList.signal_button_release_event().connect(
        sigc::mem_fun(*this, &TPlay_FrameView::ListButtonRelease), false);
    LVPlayList.signal_key_press_event().connect(
        sigc::mem_fun(*this, &TPlay_FrameView::ListKeyPress), false);
    // Also fires while RebuildRows selects rows, which SyncSelection ignores through updating_.
    LVPlayList.get_selection()->signal_changed().connect([this] { SyncSelection(); });

    N4.signal_activate().connect([this] { player_.MenuPlay(); });
    N1.signal_activate().connect([this] { player_.MenuDownload(); });
    N11.signal_activate().connect([this] { player_.MenuCopyLink(); });
    N2.signal_activate().connect([this] { player_.MenuRemove(); });
    N5.signal_activate().connect([this] { player_.MenuClear(); });

    // A drawing area gets no mouse events until these masks are added.
    TitlePB.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK |
                       Gdk::POINTER_MOTION_MASK);
    TitlePB.signal_draw().connect(sigc::mem_fun(*this, &TPlay_FrameView::DrawTitle));
    TitlePB.signal_button_press_event().connect([this](GdkEventButton* e) {
        // Only the horizontal pointer position is passed; the player decides what a drag on the
        // title does.
        player_.TitleMouseDown(int(e->x));
        return true;
    });
    TitlePB.signal_motion_notify_event().connect([this](GdkEventMotion* e) {
        player_.TitleMouseMove(int(e->x));
        return true;
    });
    TitlePB.signal_button_release_event().connect([this](GdkEventButton*) {
        player_.TitleMouseUp();
        return true;
    });
    PaintFrame.add_events(Gdk::BUTTON_PRESS_MASK);
    PaintFrame.signal_draw().connect(sigc::mem_fun(*this, &TPlay_FrameView::DrawSpectrum));
    // A click on the spectrum shows the time in its place; clicks on the time take the black
    // shape away, then bring the spectrum back.
    PaintFrame.signal_button_press_event().connect([this](GdkEventButton*) {
        box_ = TBox::TimeOnShape;
        Refresh();
        return true;
    });
    Shape1.add_events(Gdk::BUTTON_PRESS_MASK);
    Shape1.signal_button_press_event().connect([this](GdkEventButton*) {
        // The cycle is Spectrum, then TimeOnShape (a click on the spectrum), then Time, then
        // Spectrum again.
        box_ = box_ == TBox::TimeOnShape ? TBox::Time : TBox::Spectrum;
        Refresh();
        return true;
    });

    // The player calls these; the destructor clears them so the player never calls into a
    // destroyed view.
    player_.onChange = [this](TPlay_Frame*) { Refresh(); };
    player_.onTitle = [this](TPlay_Frame*) { TitlePB.queue_draw(); };
    player_.onSpectrum = [this](TPlay_Frame*) { PaintFrame.queue_draw(); };
    player_.SetClipboardText = [this](const std::string& s) { Gtk::Clipboard::get()->set_text(s); };
    // Fills the widgets once, before the player reports any change.
    Refresh();
}

TPlay_FrameView::~TPlay_FrameView() {
    // A pending hide timer would otherwise run on a destroyed view.
    volumeTipHide_.disconnect();
    player_.onChange = nullptr;
    player_.onTitle = nullptr;
    player_.onSpectrum = nullptr;
    player_.SetClipboardText = nullptr;
}

// Makes the store match the player's rows: for example 5 stored rows and 3 player rows erase the
// last two; 3 and 5 append two empty rows, filled in the loop. A caption is written only when it
// differs, so unchanged rows raise no row-changed signal. Selection is copied from the items into
// the view.
void TPlay_FrameView::RebuildRows() {
    auto children = store_->children();
    size_t n = size_t(player_.RowCount());
    while (children.size() > n)
        store_->erase(--children.end());
    while (children.size() < n)
        store_->append();
    size_t i = 0;
    auto sel = LVPlayList.get_selection();
    for (auto it = children.begin(); it != children.end(); ++it, ++i) {
        PPlayListItem item = player_.RowItem(int(i));
        if ((*it)[cols_.caption] != item->caption) (*it)[cols_.caption] = item->caption;
        if (item->selected)
            sel->select(it);
        else
            sel->unselect(it);
    }
}

void TPlay_FrameView::SyncSelection() {
    // Selection changes made by RebuildRows during Refresh must not be written back into the
    // items.
    if (updating_) return;
    auto children = store_->children();
    auto sel = LVPlayList.get_selection();
    int i = 0;
    // Stops at the shorter of the store and the player's list, so a store not yet rebuilt never
    // indexes past the player's rows.
    for (auto it = children.begin(); it != children.end() && i < player_.RowCount(); ++it, ++i)
        player_.RowItem(i)->selected = sel->is_selected(it);
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* col = nullptr;
    LVPlayList.get_cursor(path, col);
    // The focused item follows the tree view's cursor row, or is null when there is no cursor or
    // it points past the player's last row.
    player_.FocusedItem =
        !path.empty() && path[0] < player_.RowCount() ? player_.RowItem(path[0]) : nullptr;
}

void TPlay_FrameView::Refresh() {
    // Set for the whole refresh, so the value and selection handlers fired by the setters below do
    // nothing.
    updating_ = true;
    RebuildRows();
    playImg_.set_from_icon_name(player_.PlayPauseImage ? "media-playback-pause"
                                                       : "media-playback-start",
                                Gtk::ICON_SIZE_BUTTON);
    muteImg_.set_from_icon_name(player_.MuteImage ? "audio-volume-muted" : "audio-volume-high",
                                Gtk::ICON_SIZE_BUTTON);
    // The mask keeps the index within the four icons whatever PlayMode holds.
    repeatImg_.set_from_icon_name(kRepeatIcons[player_.PlayMode & 3], Gtk::ICON_SIZE_BUTTON);
    imRepeat.set_tooltip_markup(player_.RepeatHint);
    // With nothing loaded (PosMax 0) the bar still gets a range of 0..1.
    tbPosition.set_range(0, std::max<double>(1, player_.PosMax));
    tbPosition.set_value(player_.Position);
    AudioPlayerVolume.set_value(player_.Volume);
    lbDuration.set_text(player_.TimeText);
    LbDuration2.set_text(player_.TimeText);
    // In Spectrum the spectrum and the title-row time show; in the other two the shape with its
    // own time label replaces them. Only TimeOnShape paints the shape black.
    PaintFrame.set_visible(box_ == TBox::Spectrum);
    Shape1.set_visible(box_ != TBox::Spectrum);
    LbDuration2.set_visible(box_ == TBox::Spectrum);
    if (box_ == TBox::TimeOnShape)
        Shape1.get_style_context()->add_class("zrv-on-shape");
    else
        Shape1.get_style_context()->remove_class("zrv-on-shape");
    TitlePB.queue_draw();
    updating_ = false;
}

// Above the knob, like the hint of a track bar, for as long as the bar moves.
void TPlay_FrameView::ShowVolumeTip() {
    // Cancels a pending hide so a tip shown again is not hidden by an earlier timer.
    volumeTipHide_.disconnect();
    auto win = AudioPlayerVolume.get_window();
    // Before the bar is realised and mapped there is no screen position to place the tip at.
    if (!win || !AudioPlayerVolume.get_mapped()) return;
    volumeTipText_.set_text(std::to_string(int(AudioPlayerVolume.get_value())));
    int ox = 0, oy = 0;
    win->get_origin(ox, oy);
    Gtk::Allocation a = AudioPlayerVolume.get_allocation();
    int tw = 0, th = 0, nat = 0;
    volumeTip.get_preferred_width(tw, nat);
    volumeTip.get_preferred_height(th, nat);
    const double frac = AudioPlayerVolume.get_value() / 100.0;
    // The allocation is relative to the bar's GDK window, so adding the window's origin gives
    // screen coordinates. For example x 200, width 80 and volume 50 put the knob at the origin's x
    // plus 240; a 24-pixel tip then starts 12 pixels left of it, 2 pixels above the bar.
    const int knobX = ox + a.get_x() + int(frac * a.get_width());
    volumeTip.move(knobX - tw / 2, oy + a.get_y() - th - 2);
    volumeTip.show();
    if (!volumeHeld_) HideVolumeTipLater(); // moved by the wheel or the keys
}

void TPlay_FrameView::HideVolumeTipLater() {
    volumeTipHide_.disconnect();
    // Each call replaces the previous timer, so a run of changes hides the tip 700 ms after the
    // last one; returning false makes the timer run once.
    volumeTipHide_ = Glib::signal_timeout().connect(
        [this] {
            volumeTip.hide();
            return false;
        },
        700);
}

int TPlay_FrameView::RowAt(double x, double y) {
    Gtk::TreeModel::Path path;
    Gtk::TreeViewColumn* col = nullptr;
    int cx = 0, cy = 0;
    // Returns -1 when the point is below the last row or outside the list.
    if (!LVPlayList.get_path_at_pos(int(x), int(y), path, col, cx, cy) || path.empty()) return -1;
    return path[0];
}

bool TPlay_FrameView::ListButtonPress(GdkEventButton* e) {
    // Double and triple clicks also arrive as separate event types; they are left to the tree
    // view, which turns a double click into row activation.
    if (e->type != GDK_BUTTON_PRESS) return false;
    int row = RowAt(e->x, e->y);
    if (e->button == 3) {
        if (!player_.PopupAllowed()) return true;
        bool over = row >= 0;
        if (over) {
            // Puts the cursor on the clicked row and syncs at once, so the menu's actions act on
            // the row under the pointer.
            LVPlayList.set_cursor(Gtk::TreeModel::Path(std::to_string(row)));
            SyncSelection();
        }
        for (Gtk::MenuItem* i : {&N4, &N1, &N11, &N2})
            i->set_visible(over);
        PlayListPopup1.popup_at_pointer(reinterpret_cast<GdkEvent*>(e));
        return true;
    }
    // Only a left press over a row can start a drag; returning false lets the tree view select as
    // usual.
    dragFrom_ = e->button == 1 ? row : -1;
    return false;
}

bool TPlay_FrameView::ListButtonRelease(GdkEventButton* e) {
    int from = dragFrom_;
    // Cleared first, so every release ends a drag whether or not it moves rows.
    dragFrom_ = -1;
    if (e->button != 1 || from < 0) return false;
    int to = RowAt(e->x, e->y);
    // Released on the starting row: a plain click, nothing moves.
    if (to == from) return false;
    // The player moves the items flagged selected, so the flags must match the view first.
    SyncSelection();
    player_.MoveSelectedRows(to); // below the last row: to the end
    return true;
}

bool TPlay_FrameView::ListKeyPress(GdkEventKey* e) {
    // Other keys go on to the tree view's own handling.
    if (e->keyval != GDK_KEY_Delete || player_.RowCount() == 0) return false;
    // The focused item is taken from the cursor, so it is synced before deleting.
    SyncSelection();
    player_.DeleteFocused();
    return true;
}

bool TPlay_FrameView::DrawTitle(const Cairo::RefPtr<Cairo::Context>& cr) {
    const int W = TitlePB.get_allocated_width(), H = TitlePB.get_allocated_height();
    // Splits a 0xRRGGBB value into cairo's 0..1 channels: 0x336699 gives 0.2, 0.4, 0.6.
    auto rgb = [&](uint32_t c) {
        cr->set_source_rgb(((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
    };
    rgb(player_.TitleBackground);
    cr->rectangle(0, 0, W, H);
    cr->fill();
    if (player_.TitleText.empty()) return true;
    auto layout = TitlePB.create_pango_layout(player_.TitleText);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    // The text is drawn a second time at a position computed from its width, the area's width and
    // the offset, next to the first copy.
    int second = TitleSecondX(w, W, player_.TitleOffset);
    rgb(player_.TitleColor);
    // Vertically centred: an 18-pixel area and 14-pixel text start at y 2.
    cr->move_to(player_.TitleOffset, (H - h) / 2);
    layout->show_in_cairo_context(cr);
    cr->move_to(second, (H - h) / 2);
    layout->show_in_cairo_context(cr);
    return true;
}

bool TPlay_FrameView::DrawSpectrum(const Cairo::RefPtr<Cairo::Context>& cr) {
    TSpectrum* s = player_.Spectrum.get();
    // Black around the picture only where it does not cover the box.
    if (!s || PaintFrame.get_allocated_width() > s->Width ||
        PaintFrame.get_allocated_height() > s->Height) {
        cr->set_source_rgb(0, 0, 0);
        cr->paint();
    }
    if (!s) return true;
    // The picture's pixels are already in the surface's layout (32-bit
    // xRGB rows): cairo reads them where they are, ~30 times a second. The
    // surface is made again only when the picture gets another buffer.
    auto* pixels = reinterpret_cast<unsigned char*>(s->VisBuff.data());
    // Rebuilt only when the buffer's address or the picture's size changes; otherwise the same
    // surface is reused each frame.
    if (!spectrumPicture_ || spectrumPixels_ != pixels ||
        spectrumPicture_->get_width() != s->Width || spectrumPicture_->get_height() != s->Height) {
        // Four bytes per pixel, so each row is Width * 4 bytes long.
        spectrumPicture_ = Cairo::ImageSurface::create(pixels, Cairo::FORMAT_RGB24, s->Width,
                                                       s->Height, s->Width * 4);
        spectrumPixels_ = pixels;
    }
    // Tells cairo the pixels changed behind its back, so it does not reuse a cached copy.
    spectrumPicture_->mark_dirty();
    cr->set_source(spectrumPicture_, 0, 0);
    cr->paint();
    return true;
}

} // namespace zrv
