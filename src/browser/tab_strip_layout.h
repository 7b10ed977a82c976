// Where the tab strip puts its tabs, buttons and drag target, computed without a display.
#pragma once

namespace zrv {

struct TStripRect {
    double x = 0, y = 0, w = 0, h = 0;
    bool Contains(double px, double py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

enum class TStripHitKind { None, Tab, Close, Add, ScrollLeft, ScrollRight };

struct TStripHit {
    TStripHitKind kind = TStripHitKind::None;
    int index = -1; // the tab for Tab and Close
    bool operator==(const TStripHit&) const = default;
};

// Chrome-style geometry: slanted tabs that overlap their neighbours, all of
// one width that shrinks from kMaxTab to kMinTab as tabs are added, and the
// add button right after the last tab. When even tabs of kMinTab do not fit,
// the strip overflows: scroll buttons appear at both ends of the tab area,
// the add button stays at the right edge, and the tabs slide under a scroll
// offset (pixels, clamped to what there is to scroll).
class TTabStripLayout {
public:
    static constexpr int kHeight = 33;  // the strip, and so the title row
    static constexpr int kTabTop = 5;   // space above the tabs
    static constexpr int kLeft = 6;     // before the first tab
    static constexpr int kRight = 6;    // after the add button
    static constexpr int kSlant = 10;   // horizontal run of each slanted side
    static constexpr int kOverlap = 12; // how far neighbouring tabs overlap
    static constexpr int kMaxTab = 216;
    // Narrow enough for many tabs, wide enough that the close button keeps
    // its place between the slants.
    static constexpr int kMinTab = 2 * 10 + 16 + 10;
    static constexpr int kAddWidth = 30; // the add button's box
    static constexpr int kAddGap = 2;    // between the last tab and the add button
    static constexpr int kCloseSize = 16;
    static constexpr int kIconSize = 16;
    static constexpr int kDragThreshold = 5; // pixels before a press becomes a drag
    static constexpr int kScrollWidth = 20;  // each scroll button of an overflowing strip

    TTabStripLayout(int width, int count, double scroll = 0);

    int Count() const { return count_; }
    // The tabs do not fit at their smallest width.
    bool Overflow() const { return overflow_; }
    // The offset in use, and the largest there is (0 without overflow).
    double Scroll() const { return scroll_; }
    double MaxScroll() const;
    // Where tabs are drawn and hit; tabs are clipped to it.
    TStripRect TabArea() const;
    // Empty rectangles without overflow.
    TStripRect ScrollLeftRect() const;
    TStripRect ScrollRightRect() const;
    // The nearest offset at which the whole of tab `index` is in the tab area.
    double ScrollToShow(int index) const;
    double TabWidth() const;
    double TabLeft(int index) const;
    TStripRect TabRect(int index) const;
    TStripRect CloseRect(int index) const;
    TStripRect IconRect(int index) const;
    // A crowded tab gives up its icon before its close button.
    bool IconFits(int index) const;
    // The room left for the caption, between the icon and the close button.
    TStripRect TextRect(int index) const;
    TStripRect AddRect() const;

    // What lies under a point. Where two tabs overlap, the middle of the
    // overlap divides them; the active tab, drawn on top, wins its whole
    // slanted shape.
    TStripHit HitTest(double x, double y, int active = -1) const;
    // The index a tab grabbed `grabOffset` pixels from its left edge lands on
    // when the pointer is at `x`: the slot nearest to the tab's centre.
    int DragTarget(double x, double grabOffset) const;

private:
    int width_;
    int count_;
    bool overflow_ = false;
    double scroll_ = 0;
    double Step() const { return TabWidth() - kOverlap; }
    double AreaLeft() const;
    double AreaRight() const;
    bool InShape(int index, double x, double y) const;
};

} // namespace zrv
