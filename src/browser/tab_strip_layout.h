// Where the tab strip puts its tabs, buttons and drag target, computed without a display.
#pragma once

namespace zrv {

struct TStripRect {
    double x = 0, y = 0, w = 0, h = 0;
    bool Contains(double px, double py) const {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
};

enum class TStripHitKind { None, Tab, Close, Add };

struct TStripHit {
    TStripHitKind kind = TStripHitKind::None;
    int index = -1; // the tab for Tab and Close
    bool operator==(const TStripHit&) const = default;
};

// Chrome-style geometry: slanted tabs that overlap their neighbours, all of
// one width that shrinks from kMaxTab to kMinTab as tabs are added, and the
// add button right after the last tab. Tabs that do not fit at kMinTab run
// past the right edge (the strip never hides a tab's close button).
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

    TTabStripLayout(int width, int count) : width_(width), count_(count < 0 ? 0 : count) {}

    int Count() const { return count_; }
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
    double Step() const { return TabWidth() - kOverlap; }
    bool InShape(int index, double x, double y) const;
};

} // namespace zrv
