// Draws the tab strip and turns pointer events into the strip's operations and events.
#include "browser/tab_strip_view.h"

#include <cmath>

#include "core/log.h"

namespace zrv {

namespace {

void SetColor(const Cairo::RefPtr<Cairo::Context>& cr, TSysColor c, double alpha = 1.0) {
    cr->set_source_rgba((c & 255) / 255.0, ((c >> 8) & 255) / 255.0, ((c >> 16) & 255) / 255.0,
                        alpha);
}

// The tab's outline: slanted sides with softened corners, open at the bottom.
void TabPath(const Cairo::RefPtr<Cairo::Context>& cr, const TStripRect& r) {
    const double s = TTabStripLayout::kSlant, b = r.y + r.h, t = r.y + 0.5;
    cr->move_to(r.x, b);
    cr->curve_to(r.x + s * 0.35, b, r.x + s * 0.4, t + 3, r.x + s * 0.55, t + 2);
    cr->curve_to(r.x + s * 0.65, t, r.x + s * 0.8, t, r.x + s, t);
    cr->line_to(r.x + r.w - s, t);
    cr->curve_to(r.x + r.w - s * 0.8, t, r.x + r.w - s * 0.65, t, r.x + r.w - s * 0.55, t + 2);
    cr->curve_to(r.x + r.w - s * 0.4, t + 3, r.x + r.w - s * 0.35, b, r.x + r.w, b);
}

// An error in a listener must not reach the main loop from a pointer event.
template <class F> void Dispatch(F&& f) {
    try {
        f();
    } catch (...) {
        LogInfo(ELogDomain::Browser,
                std::string("a tab strip action failed: ") + CurrentExceptionText());
    }
}

} // namespace

TTabStripView::TTabStripView() {
    // Width -1 leaves the width to the container; only the height is fixed, to the layout's strip
    // height.
    set_size_request(-1, TTabStripLayout::kHeight);
    // A DrawingArea gets none of these events unless asked; SMOOTH_SCROLL_MASK makes touchpads
    // deliver GDK_SCROLL_SMOOTH with fractional deltas, which on_scroll_event handles.
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
               Gdk::LEAVE_NOTIFY_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
    set_has_tooltip(true);
    // The false argument connects QueryTooltip before the default handler; its true result is what
    // makes the tooltip appear.
    signal_query_tooltip().connect(sigc::mem_fun(*this, &TTabStripView::QueryTooltip), false);
}

void TTabStripView::SetImages(TTabImageLookup lookup) {
    images_ = std::move(lookup);
    // Repainting at once lets the icons switch to the new lookup without waiting for other
    // changes.
    Repaint();
}

void TTabStripView::Repaint() {
    // A newly active tab, or one added or closed, is brought into view; a
    // strip the user scrolled stays where it is otherwise.
    if (Active != shownActive_ || Count() != shownCount_) KeepActiveVisible();
    // queue_draw only schedules on_draw; nothing is painted here.
    queue_draw();
}

// Recording the active index and count here is what lets Repaint re-scroll only when either
// changes; scroll_ becomes whatever offset the layout reports for showing the active tab.
void TTabStripView::KeepActiveVisible() {
    shownActive_ = Active;
    shownCount_ = Count();
    scroll_ = Layout().ScrollToShow(Active);
}

// The new offset goes through a layout built with it, so the layout's Scroll() decides where it
// lands; the redraw happens only when the offset actually moved, so scrolling past an end costs
// nothing.
void TTabStripView::ScrollBy(double pixels) {
    const double before = Layout().Scroll();
    scroll_ = TTabStripLayout(get_allocated_width(), Count(), before + pixels).Scroll();
    if (scroll_ != before) queue_draw();
}

void TTabStripView::on_size_allocate(Gtk::Allocation& a) {
    Gtk::DrawingArea::on_size_allocate(a);
    // A new width changes tab widths and whether the strip overflows, so every resize brings the
    // active tab back into view, even on a strip the user scrolled.
    KeepActiveVisible();
}

bool TTabStripView::on_scroll_event(GdkEventScroll* e) {
    const TTabStripLayout l = Layout();
    // Returning false when every tab fits lets the scroll event go on to the parent widgets.
    if (!l.Overflow()) return false;
    // One step is one tab's advance: its width less the overlap with its neighbour, e.g. width 200
    // and overlap 16 give 184 pixels.
    const double step = l.TabWidth() - TTabStripLayout::kOverlap;
    switch (e->direction) {
    case GDK_SCROLL_UP:
    case GDK_SCROLL_LEFT:
        ScrollBy(-step);
        break;
    case GDK_SCROLL_DOWN:
    case GDK_SCROLL_RIGHT:
        ScrollBy(step);
        break;
    case GDK_SCROLL_SMOOTH:
        // Smooth deltas are fractions of a notch; both axes are added, so a delta_y of 0.5 slides
        // half a tab.
        ScrollBy((e->delta_y + e->delta_x) * step);
        break;
    }
    // The tabs slid under a still pointer, so the hovered part must be found again.
    UpdateHot(e->x, e->y);
    return true;
}

void TTabStripView::TabsChanged() {
    // A hovered index past the new end would name no tab.
    if (hot_ >= Count()) hot_ = -1;
    // A tab added or removed by someone else while the button is down moves
    // the indices under the press: drop the press rather than drag or close
    // the wrong tab.
    if (!ownMove_) {
        press_ = -1;
        pressKind_ = TStripHitKind::None;
        dragging_ = false;
    }
    Repaint();
}

bool TTabStripView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    // One layout serves the whole draw, so every part uses the same widths and offset.
    const TTabStripLayout l = Layout();
    SetColor(cr, Colors().Background);
    cr->paint();
    // A line under the tabs that the active tab breaks, as if it were the top
    // of the page below.
    SetColor(cr, Colors().BrdInActive, 0.5);
    cr->set_line_width(1);
    // The -0.5 centres the one-pixel line on a pixel row, so it covers exactly one row instead of
    // blurring over two.
    cr->move_to(0, get_allocated_height() - 0.5);
    cr->line_to(get_allocated_width(), get_allocated_height() - 0.5);
    cr->stroke();

    // Right to left, so each tab's left slant lies over its neighbour; the
    // active tab and then the dragged one go on top of all. An overflowing
    // strip shows its tabs only between the scroll buttons.
    const TStripRect area = l.TabArea();
    // save/restore confines the clip to the tabs; the scroll buttons and the add button are drawn
    // after restore, outside it.
    cr->save();
    if (l.Overflow()) {
        cr->rectangle(area.x, area.y, area.w, area.h);
        cr->clip();
    }
    // True when any part of the tab's span meets the tab area; tabs wholly outside are skipped,
    // which saves their text layout.
    auto visible = [&](int i) {
        const double x = l.TabLeft(i);
        return x + l.TabWidth() > area.x && x < area.x + area.w;
    };
    for (int i = Count() - 1; i >= 0; --i)
        if (i != Active && i != DragIndex() && visible(i)) DrawTab(cr, l, i, l.TabLeft(i));
    // Active is -1 when no tab is active; nothing extra is drawn then.
    if (Active >= 0 && Active != DragIndex() && visible(Active))
        DrawTab(cr, l, Active, l.TabLeft(Active));
    if (DragIndex() >= 0) {
        // The dragged tab keeps its grabbed point under the pointer (pointerX_ - grab_) but is
        // held between the first slot and the last, or the area's edges when those lie further in;
        // the outer max keeps maxX no smaller than minX, as std::clamp needs lo <= hi.
        const double minX = std::max(l.TabLeft(0), area.x);
        const double maxX = std::max(minX, std::min(l.TabLeft(Count() - 1),
                                                    area.x + area.w - l.TabWidth()));
        DrawTab(cr, l, DragIndex(), std::clamp(pointerX_ - grab_, minX, maxX));
    }
    cr->restore();
    if (l.Overflow()) {
        // The left button is lit unless the strip is at its start, the right one until the offset
        // reaches MaxScroll.
        DrawScroll(cr, l.ScrollLeftRect(), true, l.Scroll() > 0);
        DrawScroll(cr, l.ScrollRightRect(), false, l.Scroll() < l.MaxScroll());
    }
    DrawAdd(cr, l.AddRect());
    return true;
}

void TTabStripView::DrawTab(const Cairo::RefPtr<Cairo::Context>& cr, const TTabStripLayout& l,
                            int index, double x) {
    // shift is how far the tab is drawn from its own slot; it is 0 except for the dragged tab, and
    // every sub-rectangle goes through moved so the icon, text and close button travel with it.
    const double shift = x - l.TabLeft(index);
    auto moved = [shift](TStripRect r) {
        r.x += shift;
        return r;
    };
    const TStripRect r = moved(l.TabRect(index));
    const TTabStripColors& c = Colors();
    TSysColor fill = c.TabInActive, txt = c.TxtInActive, brd = c.BrdInActive;
    // Opacities are on a 0..255 scale and are divided by 255 when the fill colour is set.
    int alpha = Opacity().InActive;
    // The active check comes first, so a hovered active tab keeps the active colours.
    if (index == Active) {
        fill = c.TabActive, txt = c.TxtActive, brd = c.BrdActive, alpha = Opacity().Active;
    } else if (index == hot_) {
        fill = c.TabHot, txt = c.TxtHot, brd = c.BrdHot, alpha = Opacity().Hot;
    }
    cr->save();
    TabPath(cr, r);
    // Cairo fills an open path as if closed, so close_path changes only the stroke: the active
    // tab's outline gains its bottom edge.
    if (index == Active) {
        cr->close_path();
    }
    SetColor(cr, fill, alpha / 255.0);
    cr->fill_preserve();
    SetColor(cr, brd, index == Active ? 0.9 : 0.6);
    cr->set_line_width(1);
    cr->stroke();
    cr->restore();
    if (index == Active) {
        // Erase the bottom line under the active tab so it joins the page.
        SetColor(cr, fill, alpha / 255.0);
        // One pixel in from each side and two pixels tall across the bottom edge, this covers both
        // the strip's baseline and the tab's own bottom stroke while leaving the side strokes.
        cr->rectangle(r.x + 1, r.y + r.h - 1.5, r.w - 2, 2);
        cr->fill();
    }

    // The icon is drawn only when the layout says it fits this tab's width.
    if (l.IconFits(index)) DrawIcon(cr, ImageIndex(index), moved(l.IconRect(index)));

    const TStripRect tr = moved(l.TextRect(index));
    // Text narrower than 16 pixels is not drawn at all.
    if (tr.w >= 16) {
        cr->save();
        cr->rectangle(tr.x, tr.y, tr.w, tr.h);
        cr->clip();
        // Tabs is reached through Index(index), not by the strip position itself.
        auto layout = create_pango_layout(Tabs[Index(index)].caption);
        Pango::FontDescription font("Sans 9");
        layout->set_font_description(font);
        layout->set_ellipsize(Pango::ELLIPSIZE_END);
        // Ellipsizing needs a width in Pango units, PANGO_SCALE per pixel; the text is cut at its
        // end with an ellipsis.
        layout->set_width(static_cast<int>(tr.w * PANGO_SCALE));
        int tw = 0, th = 0;
        layout->get_pixel_size(tw, th);
        SetColor(cr, txt);
        // The measured pixel height centres the text vertically in its rectangle.
        cr->move_to(tr.x, tr.y + (tr.h - th) / 2);
        layout->show_in_cairo_context(cr);
        cr->restore();
    }
    // The close button is highlighted only on the hovered tab and only while the pointer is on the
    // button itself.
    DrawClose(cr, moved(l.CloseRect(index)), index == hot_ && hotClose_);
}

void TTabStripView::DrawIcon(const Cairo::RefPtr<Cairo::Context>& cr, int image,
                             const TStripRect& r) {
    // An unset lookup, or one that returns null, falls through to the built-in glyphs below.
    Glib::RefPtr<Gdk::Pixbuf> pic = images_ ? images_(image) : Glib::RefPtr<Gdk::Pixbuf>();
    cr->save();
    if (pic) {
        // A picture of another size is scaled to the rectangle, truncated to whole pixels.
        if (pic->get_width() != r.w || pic->get_height() != r.h)
            pic = pic->scale_simple(int(r.w), int(r.h), Gdk::INTERP_BILINEAR);
        Gdk::Cairo::set_source_pixbuf(cr, pic, r.x, r.y);
        cr->paint();
    } else if (image >= 2 && image <= 9) {
        // Spinner: a three-quarter arc turned by one eighth per frame.
        const double cx = r.x + r.w / 2, cy = r.y + r.h / 2, a = (image - 2) * M_PI / 4;
        cr->set_line_width(2);
        cr->set_source_rgba(0.2, 0.4, 0.8, 0.25);
        cr->arc(cx, cy, 6, 0, 2 * M_PI);
        cr->stroke();
        cr->set_source_rgb(0.2, 0.4, 0.8);
        cr->arc(cx, cy, 6, a, a + M_PI * 1.2);
        cr->stroke();
    } else {
        // A sheet of paper with a folded corner; the new-tab page gets a star.
        const double x = r.x + 3, y = r.y + 1, w = 10, h = 14;
        cr->move_to(x, y);
        cr->line_to(x + w - 4, y);
        cr->line_to(x + w, y + 4);
        cr->line_to(x + w, y + h);
        cr->line_to(x, y + h);
        cr->close_path();
        cr->set_source_rgb(1, 1, 1);
        cr->fill_preserve();
        cr->set_source_rgb(0.45, 0.45, 0.5);
        cr->set_line_width(1);
        cr->stroke();
        // Image 1 adds a filled blue square inside the sheet.
        if (image == 1) {
            cr->set_source_rgb(0.3, 0.5, 0.85);
            cr->rectangle(x + 2, y + 5, 6, 6);
            cr->fill();
        }
    }
    cr->restore();
}

void TTabStripView::DrawClose(const Cairo::RefPtr<Cairo::Context>& cr, const TStripRect& r,
                              bool hot) {
    const double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    cr->save();
    // Hovered: a red disc as wide as the rectangle with a white cross; otherwise a grey cross
    // only; the arms reach 3.5 pixels from the centre.
    if (hot) {
        cr->set_source_rgb(0.86, 0.27, 0.22);
        cr->arc(cx, cy, r.w / 2, 0, 2 * M_PI);
        cr->fill();
        cr->set_source_rgb(1, 1, 1);
    } else {
        cr->set_source_rgba(0.25, 0.25, 0.3, 0.8);
    }
    cr->set_line_width(1.6);
    cr->move_to(cx - 3.5, cy - 3.5);
    cr->line_to(cx + 3.5, cy + 3.5);
    cr->move_to(cx + 3.5, cy - 3.5);
    cr->line_to(cx - 3.5, cy + 3.5);
    cr->stroke();
    cr->restore();
}

void TTabStripView::DrawScroll(const Cairo::RefPtr<Cairo::Context>& cr, const TStripRect& r,
                               bool left, bool enabled) {
    // A chevron pointing the way the tabs would slide into view.
    const double cx = r.x + r.w / 2, cy = r.y + r.h / 2 - 1;
    // d flips the chevron: for the left button the tip is at cx - 2.5 and points left.
    const double d = left ? 1 : -1;
    cr->save();
    // A disabled button is drawn at alpha 0.25, an enabled one at 0.85.
    SetColor(cr, Colors().TxtInActive, enabled ? 0.85 : 0.25);
    cr->set_line_width(2);
    cr->move_to(cx + 2.5 * d, cy - 5);
    cr->line_to(cx - 2.5 * d, cy);
    cr->line_to(cx + 2.5 * d, cy + 5);
    cr->stroke();
    cr->restore();
}

void TTabStripView::DrawAdd(const Cairo::RefPtr<Cairo::Context>& cr, const TStripRect& r) {
    // A small slanted tab-like button, as in Chrome.
    const double x = r.x + 3, y = r.y + 5, w = r.w - 6, h = r.h - 11;
    cr->save();
    cr->move_to(x, y + h);
    cr->line_to(x + 4, y);
    cr->line_to(x + w, y);
    cr->line_to(x + w - 4, y + h);
    cr->close_path();
    SetColor(cr, hotAdd_ ? Colors().TabHot : Colors().TabInActive,
             (hotAdd_ ? Opacity().Hot : Opacity().InActive) / 255.0);
    cr->fill_preserve();
    SetColor(cr, Colors().BrdInActive, 0.6);
    cr->set_line_width(1);
    cr->stroke();
    // The plus sign's arms reach 4 pixels from the centre.
    const double cx = x + w / 2, cy = y + h / 2;
    SetColor(cr, Colors().TxtInActive, 0.85);
    cr->set_line_width(1.6);
    cr->move_to(cx - 4, cy);
    cr->line_to(cx + 4, cy);
    cr->move_to(cx, cy - 4);
    cr->line_to(cx, cy + 4);
    cr->stroke();
    cr->restore();
}

void TTabStripView::UpdateHot(double x, double y) {
    const TStripHit h = Layout().HitTest(x, y, Active);
    // Only tab and close hits give a hovered tab; the add and scroll buttons give -1.
    const int hot = h.kind == TStripHitKind::Tab || h.kind == TStripHitKind::Close ? h.index : -1;
    const bool onClose = h.kind == TStripHitKind::Close, onAdd = h.kind == TStripHitKind::Add;
    // A repaint happens only when something changed, so motion within one part costs nothing.
    if (hot != hot_ || onClose != hotClose_ || onAdd != hotAdd_) {
        // The tooltip is queried again only when the hovered tab changes, so its text follows the
        // new tab.
        if (hot != hot_) trigger_tooltip_query();
        hot_ = hot, hotClose_ = onClose, hotAdd_ = onAdd;
        Repaint();
    }
}

bool TTabStripView::on_button_press_event(GdkEventButton* e) {
    // Double and triple clicks arrive as other event types and are swallowed; their first press
    // has already come through as a single press.
    if (e->type != GDK_BUTTON_PRESS) return true;
    // Right clicks open no menu: tabs are never pinned.
    if (e->button != 1) return true;
    const TTabStripLayout l = Layout();
    const TStripHit h = l.HitTest(e->x, e->y, Active);
    // The press is recorded for every kind of hit; the release acts only when it lands on the same
    // kind.
    press_ = h.index;
    pressKind_ = h.kind;
    pressX_ = pointerX_ = e->x;
    dragging_ = false;
    // Scroll buttons act on the press; the release handler does nothing more for these kinds.
    if (h.kind == TStripHitKind::ScrollLeft || h.kind == TStripHitKind::ScrollRight) {
        // A click slides the strip by a few tabs.
        const double step = 3 * (l.TabWidth() - TTabStripLayout::kOverlap);
        ScrollBy(h.kind == TStripHitKind::ScrollLeft ? -step : step);
        UpdateHot(e->x, e->y);
        return true;
    }
    if (h.kind == TStripHitKind::Tab) {
        // grab_ is where in the tab the pointer caught it, kept so a drag moves the tab with that
        // point under the pointer.
        grab_ = e->x - l.TabLeft(h.index);
        // A tab becomes active on the press, before any drag can start.
        if (h.index != Active) Dispatch([&] { SetActiveIndex(h.index); });
    }
    return true;
}

bool TTabStripView::on_motion_notify_event(GdkEventMotion* e) {
    // pointerX_ is what on_draw places the dragged tab by.
    pointerX_ = e->x;
    // Dragging needs button 1 held, a press on a tab body rather than its close button, and a
    // press_ still in range, since TabsChanged may have reset it.
    if ((e->state & GDK_BUTTON1_MASK) && pressKind_ == TStripHitKind::Tab && press_ >= 0 &&
        press_ < Count()) {
        // The pointer must first move kDragThreshold pixels sideways from the press, so a click
        // with a little jitter reorders nothing.
        if (!dragging_ && std::abs(e->x - pressX_) >= TTabStripLayout::kDragThreshold)
            dragging_ = true;
        if (dragging_) {
            // The target is the slot the tab belongs in for this pointer position; a negative
            // value means none.
            const int target = Layout().DragTarget(e->x, grab_);
            if (target != press_ && target >= 0) {
                const int from = press_;
                press_ = target; // the dragged tab's index before listeners look
                ownMove_ = true;
                Dispatch([&] { MoveTab(from, target); });
                ownMove_ = false;
            }
            // The dragged tab stays the hovered one wherever the pointer goes.
            hot_ = press_, hotClose_ = false, hotAdd_ = false;
            Repaint();
            return true;
        }
    }
    UpdateHot(e->x, e->y);
    return true;
}

bool TTabStripView::on_button_release_event(GdkEventButton* e) {
    const TStripHit h = Layout().HitTest(e->x, e->y, Active);
    if (e->button == 2) {
        // A middle click closes the tab under the pointer, as in every browser.
        if (h.index >= 0) Dispatch([&] { CloseTab(h.index); });
    } else if (e->button == 1) {
        const bool wasDragging = dragging_;
        dragging_ = false;
        // A click completes only without a drag and when the release lands on the same kind of
        // part as the press; a close also needs the same tab, so pressing one close button and
        // releasing over another closes nothing.
        if (!wasDragging && h.kind == pressKind_) {
            if (h.kind == TStripHitKind::Close && h.index == press_)
                Dispatch([&] { CloseTab(h.index); });
            else if (h.kind == TStripHitKind::Add)
                Dispatch([&] {
                    // The add click is reported only when a listener is set.
                    if (onAddClick) onAddClick(this);
                });
        }
        press_ = -1;
        pressKind_ = TStripHitKind::None;
    }
    UpdateHot(e->x, e->y);
    // This repaint also drops a dragged tab back into its slot, since dragging_ is now false.
    Repaint();
    return true;
}

bool TTabStripView::on_leave_notify_event(GdkEventCrossing*) {
    // A drag keeps its hover state when the pointer leaves; otherwise leaving clears it.
    if (!dragging_ && (hot_ >= 0 || hotAdd_)) {
        hot_ = -1, hotClose_ = false, hotAdd_ = false;
        Repaint();
    }
    // Returning false lets the leave event go on to other handlers.
    return false;
}

bool TTabStripView::QueryTooltip(int x, int y, bool, const Glib::RefPtr<Gtk::Tooltip>& tip) {
    const TStripHit h = Layout().HitTest(x, y, Active);
    // No tooltip is shown during a drag or over the close, add and scroll buttons.
    if (h.kind != TStripHitKind::Tab || dragging_) return false;
    const std::string text = HintText(h.index);
    // An empty hint returns false so no empty tooltip is shown.
    if (text.empty()) return false;
    tip->set_text(text);
    return true;
}

} // namespace zrv
