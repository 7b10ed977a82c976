// The tab strip's geometry: tab widths, button boxes, hit testing, drag slots.
#include "browser/tab_strip_layout.h"

#include <algorithm>
#include <cmath>

namespace zrv {

// overflow_ must be set before scroll_ is clamped, since MaxScroll depends on it. Example width
// 800: room = 800-6-6-2-30 = 756. n tabs of 46 overlapping by 12 span 34n+12, so 22 tabs (760)
// overflow and 21 (726) do not.
TTabStripLayout::TTabStripLayout(int width, int count, double scroll)
    : width_(width), count_(count < 0 ? 0 : count) {
    const double room = width_ - kLeft - kRight - kAddGap - kAddWidth;
    overflow_ = count_ * kMinTab - (count_ - 1) * kOverlap > room;
    scroll_ = std::clamp(scroll, 0.0, MaxScroll());
}

double TTabStripLayout::AreaLeft() const {
    return overflow_ ? kLeft + kScrollWidth : kLeft;
}

// The max keeps the area from having negative width on a very narrow strip.
double TTabStripLayout::AreaRight() const {
    const double right = width_ - kRight - kAddWidth - kAddGap;
    return overflow_ ? std::max(AreaLeft(), right - kScrollWidth) : right;
}

TStripRect TTabStripLayout::TabArea() const {
    return {AreaLeft(), 0, AreaRight() - AreaLeft(), double(kHeight)};
}

// Under overflow TabWidth is always kMinTab, since w < 46 gets clamped up. Example width 800 with
// 22 tabs: span 760, area 26..742 is 716 wide, so MaxScroll is 44.
double TTabStripLayout::MaxScroll() const {
    if (!overflow_) return 0;
    const double span = count_ * TabWidth() - (count_ - 1) * kOverlap;
    return std::max(0.0, span - (AreaRight() - AreaLeft()));
}

TStripRect TTabStripLayout::ScrollLeftRect() const {
    if (!overflow_) return {};
    return {double(kLeft), double(kTabTop), double(kScrollWidth), double(kHeight - kTabTop)};
}

TStripRect TTabStripLayout::ScrollRightRect() const {
    if (!overflow_) return {};
    return {AreaRight(), double(kTabTop), double(kScrollWidth), double(kHeight - kTabTop)};
}

// The left edge is checked first, then the right one. The result moves the offset only as far as
// needed and is clamped, so an already visible tab keeps the current offset.
double TTabStripLayout::ScrollToShow(int index) const {
    if (!overflow_ || index < 0 || index >= count_) return scroll_;
    const double left = AreaLeft() + index * Step(); // unscrolled
    double s = scroll_;
    if (left - s < AreaLeft()) s = left - AreaLeft();
    if (left + TabWidth() - s > AreaRight()) s = left + TabWidth() - AreaRight();
    return std::clamp(s, 0.0, MaxScroll());
}

// Example width 800: 3 tabs give (756+24)/3 = 260, capped to 216. 10 tabs give 86.4, floored to
// 86.
double TTabStripLayout::TabWidth() const {
    if (count_ == 0) return kMaxTab;
    // n tabs of width w overlapping by kOverlap span n*w - (n-1)*kOverlap.
    const double room = width_ - kLeft - kRight - kAddGap - kAddWidth;
    const double w = (room + (count_ - 1) * kOverlap) / count_;
    return std::clamp(std::floor(w), double(kMinTab), double(kMaxTab));
}

double TTabStripLayout::TabLeft(int index) const {
    return AreaLeft() + index * Step() - scroll_;
}

TStripRect TTabStripLayout::TabRect(int index) const {
    return {TabLeft(index), double(kTabTop), TabWidth(), double(kHeight - kTabTop)};
}

TStripRect TTabStripLayout::CloseRect(int index) const {
    const TStripRect t = TabRect(index);
    return {t.x + t.w - kSlant - 4 - kCloseSize, t.y + (t.h - kCloseSize) / 2, double(kCloseSize),
            double(kCloseSize)};
}

TStripRect TTabStripLayout::IconRect(int index) const {
    const TStripRect t = TabRect(index);
    return {t.x + kSlant + 4, t.y + (t.h - kIconSize) / 2, double(kIconSize), double(kIconSize)};
}

// At kMinTab (46) the icon needs up to x+32 but the close button starts at x+16, so the icon is
// dropped. It fits from a tab width of 62 up.
bool TTabStripLayout::IconFits(int index) const {
    return IconRect(index).x + kIconSize + 2 <= CloseRect(index).x;
}

// The text starts after the icon's box even when IconFits is false. Its width goes to 0 rather
// than negative.
TStripRect TTabStripLayout::TextRect(int index) const {
    const TStripRect icon = IconRect(index);
    const TStripRect close = CloseRect(index);
    const double x = icon.x + icon.w + 5;
    return {x, TabRect(index).y, std::max(0.0, close.x - 3 - x), TabRect(index).h};
}

// Under overflow the button sits after the right scroll button. With width 800 that is x 764..794,
// ending kRight from the edge.
TStripRect TTabStripLayout::AddRect() const {
    const double x = overflow_     ? AreaRight() + kScrollWidth + kAddGap
                     : count_ == 0 ? kLeft
                                   : TabLeft(count_ - 1) + TabWidth() + kAddGap;
    return {x, double(kTabTop), double(kAddWidth), double(kHeight - kTabTop)};
}

// The inset is kSlant at the top and 0 at the bottom, so the shape narrows upwards. Halfway down
// it is 5 pixels on each side.
bool TTabStripLayout::InShape(int index, double x, double y) const {
    const TStripRect t = TabRect(index);
    if (!t.Contains(x, y)) return false;
    // The slanted sides go from the bottom corners inwards to the top.
    const double inset = kSlant * (1.0 - (y - t.y) / t.h);
    return x >= t.x + inset && x < t.x + t.w - inset;
}

// Buttons are tested before tabs. Points outside the tab area hit nothing, even where a scrolled
// tab would lie.
TStripHit TTabStripLayout::HitTest(double x, double y, int active) const {
    if (AddRect().Contains(x, y)) return {TStripHitKind::Add, -1};
    if (ScrollLeftRect().Contains(x, y)) return {TStripHitKind::ScrollLeft, -1};
    if (ScrollRightRect().Contains(x, y)) return {TStripHitKind::ScrollRight, -1};
    // Tabs scrolled out of the area are not there to hit.
    if (x < AreaLeft() || x >= AreaRight()) return {};
    int index = -1;
    if (active >= 0 && active < count_ && InShape(active, x, y)) {
        index = active;
    } else {
        for (int i = 0; i < count_; ++i) {
            const TStripRect t = TabRect(i);
            // Own half of each overlap: the left edge of tab i moves right by
            // half the overlap except for the first tab, likewise the right.
            const double left = i == 0 ? t.x : t.x + kOverlap / 2.0;
            const double right = i == count_ - 1 ? t.x + t.w : t.x + t.w - kOverlap / 2.0;
            if (x >= left && x < right && InShape(i, x, y)) {
                index = i;
                break;
            }
        }
    }
    if (index < 0) return {};
    if (CloseRect(index).Contains(x, y)) return {TStripHitKind::Close, index};
    return {TStripHitKind::Tab, index};
}

// The dragged tab's left edge, in unscrolled coordinates, is rounded to the nearest slot of Step
// pixels. Example Step 74, AreaLeft 6, scroll 0, x 200, grab 20: (180-6)/74 = 2.35, so slot 2.
int TTabStripLayout::DragTarget(double x, double grabOffset) const {
    if (count_ == 0) return -1;
    // The dragged tab's left edge against the left edges of the slots.
    const double slot = std::round((x - grabOffset - AreaLeft() + scroll_) / Step());
    return static_cast<int>(std::clamp(slot, 0.0, double(count_ - 1)));
}

} // namespace zrv
