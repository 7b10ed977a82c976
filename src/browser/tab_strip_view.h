// The Chrome-style tab strip drawn with cairo: slanted tabs, close buttons, add button, dragging.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "browser/tab_strip.h"
#include "browser/tab_strip_layout.h"

namespace zrv {

// The picture for an image index; a null result draws the strip's own glyph
// (0 page, 1 new tab, 2..9 the frames of the loading spinner).
using TTabImageLookup = std::function<Glib::RefPtr<Gdk::Pixbuf>(int imageIndex)>;

class TTabStripView : public Gtk::DrawingArea, public TTabStrip {
public:
    TTabStripView();

    void SetImages(TTabImageLookup lookup);
    void Repaint() override;

    // State for tests and for the screenshots: the tab under the pointer and
    // the tab being dragged (-1 when none).
    int HotIndex() const { return hot_; }
    int DragIndex() const { return dragging_ ? press_ : -1; }
    TTabStripLayout Layout() const { return {get_allocated_width(), Count(), scroll_}; }
    // Slides an overflowing strip's tabs by `pixels` (negative: towards the
    // first tab).
    void ScrollBy(double pixels);

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    bool on_button_press_event(GdkEventButton* e) override;
    bool on_button_release_event(GdkEventButton* e) override;
    bool on_motion_notify_event(GdkEventMotion* e) override;
    bool on_leave_notify_event(GdkEventCrossing* e) override;
    bool on_scroll_event(GdkEventScroll* e) override;
    void on_size_allocate(Gtk::Allocation& a) override;
    void TabsChanged() override;

private:
    TTabImageLookup images_;
    int hot_ = -1;          // tab under the pointer
    bool hotClose_ = false; // ... and on its close button
    bool hotAdd_ = false;
    int press_ = -1; // tab pressed with the first button
    TStripHitKind pressKind_ = TStripHitKind::None;
    double pressX_ = 0, grab_ = 0, pointerX_ = 0;
    bool dragging_ = false;
    bool ownMove_ = false; // the tab list changes because of our own drag
    double scroll_ = 0;    // of an overflowing strip, see TTabStripLayout
    int shownActive_ = -1, shownCount_ = 0; // what the scroll last followed
    void KeepActiveVisible();
    void DrawScroll(const Cairo::RefPtr<Cairo::Context>& cr, const TStripRect& r, bool left,
                    bool enabled);

    void DrawTab(const Cairo::RefPtr<Cairo::Context>& cr, const TTabStripLayout& l, int index,
                 double x);
    void DrawIcon(const Cairo::RefPtr<Cairo::Context>& cr, int image, const TStripRect& r);
    void DrawClose(const Cairo::RefPtr<Cairo::Context>& cr, const TStripRect& r, bool hot);
    void DrawAdd(const Cairo::RefPtr<Cairo::Context>& cr, const TStripRect& r);
    void UpdateHot(double x, double y);
    bool QueryTooltip(int x, int y, bool keyboard, const Glib::RefPtr<Gtk::Tooltip>& tip);
};

} // namespace zrv
