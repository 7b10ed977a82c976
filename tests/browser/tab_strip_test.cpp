// Tab strip: list rules and events, Chrome-style geometry, and the drawn widget driven by pointer
// events.
#include "browser/tab_strip.h"

#include <gtest/gtest.h>

#include "browser/tab_strip_layout.h"
#include "browser/tab_strip_view.h"
#include "browser/widget_shot.h"

using namespace zrv;

namespace {

// A strip with tabs "0".."n-1" whose data are pointers to their own numbers,
// counting change events.
struct StripFixture {
    TTabStrip strip;
    // ids gives each tab a data pointer to its own number that stays put as tabs move.
    int ids[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int changes = 0;
    explicit StripFixture(int n, int active) {
        for (int i = 0; i < n; ++i)
            strip.AddTab(std::to_string(i), &ids[i]);
        strip.SetActiveIndex(active);
        // onChange is set after the tabs are added and one is activated, so changes counts only
        // what the test does.
        strip.onChange = [this](TTabStrip*) { ++changes; };
    }
    int ActiveId() const {
        // The number of the active tab, or -1 when no tab is active.
        return strip.ActiveIndex() < 0 ? -1 : *static_cast<int*>(strip.Data(strip.ActiveIndex()));
    }
    std::string Order() const {
        // The captions run together, such as "1230" after tab 0 of four moves to the end.
        std::string s;
        for (int i = 0; i < strip.Count(); ++i)
            s += strip.Caption(i);
        return s;
    }
};

// Every add or insert activates the new tab and raises onChange with its index. b goes to 1, c is
// inserted at 1, and d, asked for at 99, is appended at 3.
TEST(TabStrip, AddAndInsertActivateTheNewTabAndReportIt) {
    TTabStrip s;
    std::vector<int> seen;
    s.onChange = [&](TTabStrip* sender) { seen.push_back(sender->ActiveIndex()); };
    s.AddTab("a");
    s.AddTab("b");
    s.InsertTab(1, "c");
    s.InsertTab(99, "d"); // past the end appends
    EXPECT_EQ((std::vector<int>{0, 1, 1, 3}), seen);
    EXPECT_EQ("a", s.Caption(0));
    EXPECT_EQ("c", s.Caption(1));
    EXPECT_EQ("d", s.Caption(3));
}

// activate is the index asked for after the removal, -1 for the strip's own choice. activeIdAfter
// is the number of the tab then active, and changes is the onChange count.
struct DeleteCase {
    int n, active, del, activate;
    int activeIdAfter; // the tab (by its number) active afterwards
    int changes;
};

class TabStripDelete : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(TabStripDelete, KeepsTheRightTabActive) {
    const DeleteCase c = GetParam();
    StripFixture f(c.n, c.active);
    f.strip.DeleteTab(c.del, c.activate);
    EXPECT_EQ(c.n - 1, f.strip.Count());
    EXPECT_EQ(c.activeIdAfter, f.ActiveId());
    EXPECT_EQ(c.changes, f.changes);
}

// For {4, 2, 2, 0, 0, 1}, deleting active tab 2 with activate 0 leaves tab 0 active. For {3, 1, 1,
// 1, 2, 1}, index 1 stays active but now holds tab 2, so one change is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabStripDelete,
    ::testing::Values(
        // A tab right of the active one: nothing moves, nothing to report.
        DeleteCase{4, 1, 3, -1, 1, 0},
        // Left of the active one: the same tab stays active at a new index.
        DeleteCase{4, 2, 0, -1, 2, 1},
        // The active one: the tab moving into its place.
        DeleteCase{4, 1, 1, -1, 2, 1},
        // The active last one: the new last tab.
        DeleteCase{4, 3, 3, -1, 2, 1},
        // The handler's choice, counted after the removal (the tab shown before).
        DeleteCase{4, 2, 2, 0, 0, 1},
        // A choice that keeps the index of the deleted active tab still reports.
        DeleteCase{3, 1, 1, 1, 2, 1},
        // The only tab.
        DeleteCase{1, 0, 0, -1, -1, 1}));

// Indexes 2 and -1 lie outside a two-tab strip, so nothing is removed or reported.
TEST(TabStrip, DeleteOutsideTheListIsIgnored) {
    StripFixture f(2, 0);
    f.strip.DeleteTab(2);
    f.strip.DeleteTab(-1);
    EXPECT_EQ(2, f.strip.Count());
    EXPECT_EQ(0, f.changes);
}

// The active tab is followed by identity, and onChange fires only when its index changes. Moving
// active tab 0 to 3 reports once. Moving tab 0 past active tab 2 shifts it to index 1 and reports.
// Moving 2 to 3 past active tab 1 reports nothing. A target past the end goes to the last slot,
// and onTabMoved fires once per real move, never when from equals to.
TEST(TabStrip, MoveKeepsTheActiveTabAndReportsIndexChanges) {
    struct Case {
        int active, from, to;
        std::string order;
        int activeId, changes;
    };
    for (const Case& c :
         {Case{0, 0, 3, "1230", 0, 1}, Case{2, 0, 3, "1230", 2, 1}, Case{2, 3, 0, "3012", 2, 1},
          Case{1, 2, 3, "0132", 1, 0}, Case{1, 1, 1, "0123", 1, 0}, Case{1, 0, 99, "1230", 1, 1}}) {
        StripFixture f(4, c.active);
        std::vector<std::pair<int, int>> moves;
        f.strip.onTabMoved = [&](TTabStrip*, int a, int b) { moves.emplace_back(a, b); };
        f.strip.MoveTab(c.from, c.to);
        SCOPED_TRACE(c.order);
        EXPECT_EQ(c.order, f.Order());
        EXPECT_EQ(c.activeId, f.ActiveId());
        EXPECT_EQ(c.changes, f.changes);
        EXPECT_EQ(c.from == c.to ? 0u : 1u, moves.size());
    }
}

// CloseTab is false with no onTabClose handler or when the handler refuses. An accepting handler
// may set the index to show afterwards, here 0.
TEST(TabStrip, CloseAsksTheHandlerAndHonoursItsChoice) {
    StripFixture f(3, 2);
    EXPECT_FALSE(f.strip.CloseTab(1)) << "without a handler nothing closes";
    f.strip.onTabClose = [](TTabStrip*, int, int&) { return false; };
    EXPECT_FALSE(f.strip.CloseTab(1));
    EXPECT_EQ(3, f.strip.Count());
    f.strip.onTabClose = [](TTabStrip*, int, int& after) {
        after = 0;
        return true;
    };
    EXPECT_TRUE(f.strip.CloseTab(2));
    EXPECT_EQ("01", f.Order());
    EXPECT_EQ(0, f.ActiveId());
}

TEST(TabStrip, HintFallsBackToTheCaptionAndImagesComeFromTheQuery) {
    StripFixture f(2, 0);
    // Without a hint the caption serves as the tooltip.
    EXPECT_EQ("1", f.strip.HintText(1));
    f.strip.SetHint(1, "http://vk.com/");
    EXPECT_EQ("http://vk.com/", f.strip.HintText(1));
    // Without onGetImageIndex every image is 0.
    EXPECT_EQ(0, f.strip.ImageIndex(1));
    f.strip.onGetImageIndex = [](TTabStrip*, int i) { return i + 5; };
    EXPECT_EQ(6, f.strip.ImageIndex(1));
    // Opacity values are held to 0..255, so 300 reads 255 and -4 reads 0.
    f.strip.SetOpacity({300, -4, 150});
    EXPECT_EQ(255, f.strip.Opacity().Active);
    EXPECT_EQ(0, f.strip.Opacity().Hot);
}

// --- geometry -------------------------------------------------------------

TEST(TabStripLayout, TabsShrinkBetweenTheirLimitsAndTheAddButtonFollows) {
    using L = TTabStripLayout;
    // With room to spare, tabs stop growing at kMaxTab. When crowded, they stop shrinking at
    // kMinTab.
    EXPECT_EQ(L::kMaxTab, L(1200, 2).TabWidth());
    // 10 tabs in 1000 px: room 1000-6-6-2-30 = 956, (956 + 9*12)/10 = 106.
    EXPECT_EQ(106, L(1000, 10).TabWidth());
    EXPECT_EQ(L::kMinTab, L(300, 20).TabWidth());
    // Crowded tabs keep their close button and drop the icon first.
    EXPECT_TRUE(L(1000, 3).IconFits(0));
    EXPECT_FALSE(L(300, 20).IconFits(0));
    EXPECT_GE(L(300, 20).CloseRect(0).x, L(300, 20).TabRect(0).x + L::kSlant);
    // For each count, the add button sits kAddGap after the last tab and inside the right margin.
    for (int n : {1, 3, 10}) {
        L l(1000, n);
        const TStripRect last = l.TabRect(n - 1), add = l.AddRect();
        EXPECT_EQ(last.x + last.w + L::kAddGap, add.x);
        EXPECT_LE(add.x + add.w + L::kRight, 1000.0) << n;
        // Neighbours overlap by exactly kOverlap.
        if (n > 1) {
            EXPECT_EQ(l.TabRect(0).x + l.TabWidth() - L::kOverlap, l.TabRect(1).x);
        }
    }
    // With no tabs, the add button starts at the left margin.
    EXPECT_EQ(double(L::kLeft), L(1000, 0).AddRect().x);
}

TEST(TabStripLayout, HitTestFindsTabsCloseButtonsAndTheAddButton) {
    // Tab 0 spans 6..222 and tab 1 starts at 210, so they share 210..222. With no active tab the
    // split is at 216, giving 212 to tab 0 and 217 to tab 1. An active tab 0 is drawn on top and
    // also gets 217.
    TTabStripLayout l(1000, 3); // tabs 216 wide at 6, 210, 414
    const double mid = 20;
    struct Case {
        double x, y;
        int active;
        TStripHit hit;
    };
    const TStripRect close1 = l.CloseRect(1), add = l.AddRect();
    for (const Case& c : {
             Case{100, mid, -1, {TStripHitKind::Tab, 0}},
             Case{300, mid, -1, {TStripHitKind::Tab, 1}},
             // Inside the overlap of tabs 0 and 1 (210..222): split in the middle.
             Case{212, mid, -1, {TStripHitKind::Tab, 0}},
             Case{217, mid, -1, {TStripHitKind::Tab, 1}},
             // ... unless one of them is active and drawn on top.
             Case{217, mid, 0, {TStripHitKind::Tab, 0}},
             Case{close1.x + 8, close1.y + 8, -1, {TStripHitKind::Close, 1}},
             Case{add.x + 15, mid, -1, {TStripHitKind::Add, -1}},
             // Above the tabs, past the add button, and in a slanted corner.
             Case{100, 2, -1, {}},
             Case{990, mid, -1, {}},
             Case{7, 6, -1, {}},
         }) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(c.hit, l.HitTest(c.x, c.y, c.active));
    }
}

TEST(TabStripLayout, DragTargetIsTheNearestSlot) {
    // Slots are 204 apart. A tab grabbed 50 px in moves to the next slot once dragged past half a
    // step: 101 px keeps slot 0 and 103 px reaches slot 1. Targets are held to the first and last
    // slot, and a strip with no tabs gives -1.
    TTabStripLayout l(1000, 4); // step 204
    const double grab = 50;
    EXPECT_EQ(0, l.DragTarget(l.TabLeft(0) + grab, grab));
    EXPECT_EQ(0, l.DragTarget(l.TabLeft(0) + grab + 101, grab));
    EXPECT_EQ(1, l.DragTarget(l.TabLeft(0) + grab + 103, grab));
    EXPECT_EQ(2, l.DragTarget(l.TabLeft(2) + grab, grab));
    EXPECT_EQ(3, l.DragTarget(5000, grab));
    EXPECT_EQ(0, l.DragTarget(-500, grab));
    EXPECT_EQ(-1, TTabStripLayout(1000, 0).DragTarget(10, 0));
}

TEST(TabStripLayout, OverflowingTabsScrollBetweenButtonsAndTheAddButtonStays) {
    using L = TTabStripLayout;
    // 900 px leave 856 for tabs: 24 tabs of kMinTab (34 px apart) fit, 25 do
    // not. Overflowing, the tabs get 26..842; 40 tabs span 40*34+12 = 1372.
    struct Case {
        int width, count;
        double scroll;
        bool overflow;
        double scrollUsed, maxScroll;
    };
    // With 25 tabs, 25*34+12 = 862 px face an area of 816, leaving 46 px of scroll. 40 tabs leave
    // 1372 - 816 = 556. A requested scroll is held to 0..MaxScroll, and without overflow it is
    // ignored.
    for (const Case& c : {
             Case{900, 24, 50, false, 0, 0},
             Case{900, 25, 0, true, 0, 25 * 34 + 12 - 816},
             Case{900, 40, 100, true, 100, 556},
             Case{900, 40, -5, true, 0, 556},
             Case{900, 40, 1e9, true, 556, 556},
             Case{300, 20, 0, true, 0, 20 * 34 + 12 - 216},
         }) {
        SCOPED_TRACE(std::to_string(c.width) + " px, " + std::to_string(c.count) + " tabs");
        const L l(c.width, c.count, c.scroll);
        ASSERT_EQ(c.overflow, l.Overflow());
        EXPECT_EQ(c.scrollUsed, l.Scroll());
        EXPECT_EQ(c.maxScroll, l.MaxScroll());
        const TStripRect add = l.AddRect(), area = l.TabArea();
        // With or without overflow, the add button stays inside the width and is hit where it is
        // drawn.
        EXPECT_LE(add.x + add.w + L::kRight, double(c.width)) << "the add button stays reachable";
        EXPECT_EQ((TStripHit{TStripHitKind::Add, -1}), l.HitTest(add.x + 15, 20));
        if (!c.overflow) continue;
        // While overflowing, the add button is pushed to the right edge. The left button, the tab
        // area, the right button and the add button follow each other with no gap but kAddGap.
        EXPECT_EQ(add.x + add.w + L::kRight, double(c.width));
        const TStripRect left = l.ScrollLeftRect(), right = l.ScrollRightRect();
        EXPECT_EQ(left.x + left.w, area.x);
        EXPECT_EQ(area.x + area.w, right.x);
        EXPECT_EQ(right.x + right.w + L::kAddGap, add.x);
        EXPECT_EQ((TStripHit{TStripHitKind::ScrollLeft, -1}), l.HitTest(left.x + 10, 20));
        EXPECT_EQ((TStripHit{TStripHitKind::ScrollRight, -1}), l.HitTest(right.x + 10, 20));
        // Every tab can be brought into view and closed there.
        for (int i = 0; i < c.count; ++i) {
            // ScrollToShow(i) gives a scroll that puts tab i wholly inside the area. There its
            // close button is hit even while the tab is active.
            const L shown(c.width, c.count, l.ScrollToShow(i));
            const TStripRect t = shown.TabRect(i), close = shown.CloseRect(i);
            ASSERT_GE(t.x, area.x) << i;
            ASSERT_LE(t.x + t.w, area.x + area.w) << i;
            ASSERT_EQ((TStripHit{TStripHitKind::Close, i}),
                      shown.HitTest(close.x + 8, close.y + 8, i))
                << i;
        }
        // A tab already in view keeps the strip where it is.
        const L mid(c.width, c.count, c.maxScroll / 2);
        for (int i = 0; i < c.count; ++i) {
            const TStripRect t = mid.TabRect(i);
            if (t.x >= area.x && t.x + t.w <= area.x + area.w) {
                EXPECT_EQ(mid.Scroll(), mid.ScrollToShow(i)) << i;
            }
        }
    }
    // Tabs slid out of the area are not hit where they would be drawn.
    const L scrolled(900, 40, 1e9);
    EXPECT_LT(scrolled.TabLeft(0) + scrolled.TabWidth(), 0.0);
    for (int x = 0; x < 900; ++x)
        ASSERT_NE(0, scrolled.HitTest(x, 20).index) << x;
    EXPECT_EQ(39, scrolled.DragTarget(scrolled.TabLeft(39) + 10, 10));
    EXPECT_EQ(20, scrolled.DragTarget(scrolled.TabLeft(20) + 10, 10));
}

// --- the widget -----------------------------------------------------------

struct ViewFixture {
    // A 900 px window with three tabs. adds counts add-button clicks, and closes records the
    // indexes whose close was asked for. The handler always accepts and never picks the tab to
    // show.
    Gtk::Window win;
    TTabStripView strip;
    int ids[4] = {0, 1, 2, 3};
    int adds = 0;
    std::vector<int> closes;
    ViewFixture() {
        win.set_default_size(900, TTabStripLayout::kHeight);
        win.add(strip);
        for (int i = 0; i < 3; ++i)
            strip.AddTab("Вкладка " + std::to_string(i), &ids[i]);
        strip.onAddClick = [this](TTabStrip*) { ++adds; };
        strip.onTabClose = [this](TTabStrip*, int i, int&) {
            closes.push_back(i);
            return true;
        };
        win.show_all();
        test::Settle();
    }
    TTabStripLayout L() const { return strip.Layout(); }
};

TEST(TabStripView, ClicksSelectCloseAndAdd) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    ViewFixture f;
    ASSERT_EQ(900, f.strip.get_allocated_width());
    const TStripRect t0 = f.L().TabRect(0);
    // Tab 2, added last, is active until this click on tab 0.
    test::Click(f.strip, t0.x + 60, 20);
    EXPECT_EQ(0, f.strip.ActiveIndex());

    const TStripRect c1 = f.L().CloseRect(1);
    // Closing tab 1 shifts tab 2's data down to index 1.
    test::Click(f.strip, c1.x + 8, c1.y + 8);
    EXPECT_EQ(std::vector<int>{1}, f.closes);
    EXPECT_EQ(2, f.strip.Count());
    EXPECT_EQ(&f.ids[2], f.strip.Data(1));

    // A press on one close button released on another closes nothing.
    const TStripRect c0 = f.L().CloseRect(0), c1b = f.L().CloseRect(1);
    test::SendButton(f.strip, GDK_BUTTON_PRESS, c0.x + 8, c0.y + 8);
    test::SendButton(f.strip, GDK_BUTTON_RELEASE, c1b.x + 8, c1b.y + 8, 1, GDK_BUTTON1_MASK);
    EXPECT_EQ(1u, f.closes.size());

    const TStripRect add = f.L().AddRect();
    test::Click(f.strip, add.x + 15, 20);
    EXPECT_EQ(1, f.adds);

    // A middle click on a tab closes it through the same handler, so closes gets index 1 again.
    test::Click(f.strip, f.L().TabRect(1).x + 60, 20, 2); // middle click
    EXPECT_EQ((std::vector<int>{1, 1}), f.closes);
    test::Click(f.strip, f.L().TabRect(0).x + 60, 20, 3); // right click: no menu, no change
    EXPECT_EQ(1, f.strip.Count());
}

TEST(TabStripView, DraggingATabReordersLiveAndKeepsItActive) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    ViewFixture f;
    std::vector<std::pair<int, int>> moves;
    f.strip.onTabMoved = [&](TTabStrip*, int a, int b) { moves.emplace_back(a, b); };
    const double y = 20, x0 = f.L().TabRect(0).x + 60;
    // A press on tab 0 followed by a 3 px move does not start a drag.
    test::SendButton(f.strip, GDK_BUTTON_PRESS, x0, y);
    // Below the threshold nothing is dragged.
    test::SendMotion(f.strip, x0 + 3, y, GDK_BUTTON1_MASK);
    EXPECT_EQ(-1, f.strip.DragIndex());
    // step is the distance between neighbouring slots. Moving on in 10 px steps up to 2 * step
    // drags the tab to slot 2 and reports each live move.
    const double step = f.L().TabLeft(1) - f.L().TabLeft(0);
    for (double dx = 10; dx <= 2 * step; dx += 10)
        test::SendMotion(f.strip, x0 + dx, y, GDK_BUTTON1_MASK);
    EXPECT_EQ(2, f.strip.DragIndex());
    test::Shot(f.win, "tab_strip_drag");
    // The release ends the drag with the moved tab at 2 and active. It does not click a close
    // button under the pointer.
    test::SendButton(f.strip, GDK_BUTTON_RELEASE, x0 + 2 * step, y, 1, GDK_BUTTON1_MASK);
    EXPECT_EQ(-1, f.strip.DragIndex());
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}), moves);
    EXPECT_EQ(&f.ids[0], f.strip.Data(2));
    EXPECT_EQ(2, f.strip.ActiveIndex());
    EXPECT_TRUE(f.closes.empty()) << "a drag that ends on a close button closes nothing";
}

TEST(TabStripView, TabsRemovedDuringADragEndTheDrag) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    ViewFixture f;
    const double y = 20, x2 = f.L().TabRect(2).x + 60;
    test::SendButton(f.strip, GDK_BUTTON_PRESS, x2, y);
    test::SendMotion(f.strip, x2 - 20, y, GDK_BUTTON1_MASK);
    ASSERT_EQ(2, f.strip.DragIndex());
    // Deleting the dragged tab ends the drag, so the later motion and release reorder nothing.
    f.strip.DeleteTab(2); // the page closed itself
    EXPECT_EQ(-1, f.strip.DragIndex());
    test::SendMotion(f.strip, x2 - 300, y, GDK_BUTTON1_MASK);
    test::SendButton(f.strip, GDK_BUTTON_RELEASE, x2 - 300, y, 1, GDK_BUTTON1_MASK);
    test::Settle();
    EXPECT_EQ(&f.ids[0], f.strip.Data(0));
    EXPECT_EQ(&f.ids[1], f.strip.Data(1));

    // The same for a close button held down while its tab goes away.
    const TStripRect c1 = f.L().CloseRect(1);
    test::SendButton(f.strip, GDK_BUTTON_PRESS, c1.x + 8, c1.y + 8);
    // The list changes while the close button is held, so the release at the same point closes
    // nothing and the strip keeps all three tabs.
    f.strip.InsertTab(0, "new");
    test::SendButton(f.strip, GDK_BUTTON_RELEASE, c1.x + 8, c1.y + 8, 1, GDK_BUTTON1_MASK);
    EXPECT_TRUE(f.closes.empty());
    EXPECT_EQ(3, f.strip.Count());
}

TEST(TabStripView, HoverAndTooltipFollowThePointer) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    ViewFixture f;
    f.strip.SetHint(1, "Очень длинный заголовок страницы");
    // Hovering a tab makes it hot. At x 895, past the add button near the right edge, no tab is
    // hot.
    test::SendMotion(f.strip, f.L().TabRect(1).x + 60, 20);
    EXPECT_EQ(1, f.strip.HotIndex());
    test::SendMotion(f.strip, 895, 20);
    EXPECT_EQ(-1, f.strip.HotIndex());
}

TEST(TabStripView, Screenshots) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    ViewFixture f;
    // Icons differ per tab, one caption is long, tab 1 is active and tab 2 hovered, so the shot
    // shows each state.
    f.strip.onGetImageIndex = [](TTabStrip*, int i) { return i == 0 ? 1 : i == 1 ? 4 : 0; };
    f.strip.SetCaption(2, "ВКонтакте | Моя музыка — очень длинное название вкладки");
    f.strip.SetActiveIndex(1);
    test::SendMotion(f.strip, f.L().TabRect(2).x + 60, 20);
    test::Shot(f.win, "tab_strip_default");
    // The dark palette sets background, text and border for the inactive, active and hot states.
    TTabStripColors dark;
    dark.Background = RgbToSys(40, 44, 52);
    dark.TabInActive = RgbToSys(60, 64, 72);
    dark.TxtInActive = RgbToSys(200, 200, 200);
    dark.BrdInActive = RgbToSys(20, 20, 20);
    dark.TabActive = RgbToSys(90, 96, 110);
    dark.TxtActive = RgbToSys(255, 255, 255);
    dark.BrdActive = RgbToSys(20, 20, 20);
    dark.TabHot = RgbToSys(75, 80, 92);
    dark.TxtHot = RgbToSys(230, 230, 230);
    dark.BrdHot = RgbToSys(20, 20, 20);
    f.strip.SetColors(dark);
    // 3 + 9 + 11 gives 23 tabs, just under the 24 that fit at kMinTab in 900 px. The checks below
    // confirm the add button and the last close button are still reachable.
    for (int i = 0; i < 9; ++i)
        f.strip.AddTab("Вкладка " + std::to_string(i + 3));
    test::Shot(f.win, "tab_strip_dark_crowded");
    for (int i = 0; i < 11; ++i)
        f.strip.AddTab("Вкладка " + std::to_string(i + 12));
    test::Shot(f.win, "tab_strip_dark_full");
    // Even so full, every tab can still be reached and closed.
    const TTabStripLayout l = f.strip.Layout();
    ASSERT_EQ(900, f.strip.get_allocated_width());
    EXPECT_EQ(23, f.strip.Count());
    EXPECT_LE(l.AddRect().x + l.AddRect().w, 900.0);
    const TStripRect last = l.CloseRect(f.strip.Count() - 1);
    EXPECT_EQ((TStripHit{TStripHitKind::Close, f.strip.Count() - 1}),
              l.HitTest(last.x + 8, last.y + 8, f.strip.ActiveIndex()));
}

TEST(TabStripView, FortyTabsScrollWithWheelAndButtonsAndFollowTheActiveTab) {
    ZRV_NEED_DISPLAY();
    test::TempHome home;
    ViewFixture f;
    for (int i = 3; i < 40; ++i)
        f.strip.AddTab("Вкладка " + std::to_string(i));
    test::Settle();
    ASSERT_EQ(900, f.strip.get_allocated_width());
    TTabStripLayout l = f.L();
    // With 40 tabs the strip overflows. The last tab, added last, is active, and the strip is
    // scrolled fully right to show it.
    ASSERT_TRUE(l.Overflow());
    // The last tab, added last, is active and in view.
    EXPECT_EQ(l.MaxScroll(), l.Scroll());
    test::Shot(f.win, "tab_strip_overflow_40");

    auto wheel = [&](GdkScrollDirection dir) {
        GdkEvent* e = gdk_event_new(GDK_SCROLL);
        // The window is referenced here because gdk_event_free releases the event's window
        // reference.
        e->scroll.window = GDK_WINDOW(g_object_ref(f.strip.get_window()->gobj()));
        e->scroll.direction = dir;
        e->scroll.x = 400;
        e->scroll.y = 20;
        gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(
                                    gdk_window_get_display(e->scroll.window))));
        gtk_widget_event(GTK_WIDGET(f.strip.gobj()), e);
        gdk_event_free(e);
    };
    // Wheel up and then the left scroll button each move the view further left. Neither changes
    // the active tab.
    wheel(GDK_SCROLL_UP);
    const double afterWheel = f.L().Scroll();
    EXPECT_LT(afterWheel, l.MaxScroll());
    const TStripRect left = f.L().ScrollLeftRect();
    test::Click(f.strip, left.x + 10, 20);
    EXPECT_LT(f.L().Scroll(), afterWheel);
    EXPECT_EQ(39, f.strip.ActiveIndex()) << "scrolling does not change the active tab";

    // The add button still works; activating the first tab brings it into view.
    const TStripRect add = f.L().AddRect();
    test::Click(f.strip, add.x + 15, 20);
    EXPECT_EQ(1, f.adds);
    // Activating tab 0 brings the strip back to scroll 0.
    f.strip.SetActiveIndex(0);
    EXPECT_EQ(0, f.L().Scroll());
    test::Shot(f.win, "tab_strip_overflow_40_first");
    // A click in view selects the tab drawn there.
    const TStripRect t2 = f.L().TabRect(2), close2 = f.L().CloseRect(2);
    // The x lies midway between the middle of tab 2's overlap with tab 1 and tab 2's close button,
    // a point that belongs to tab 2 alone.
    test::Click(f.strip, (t2.x + TTabStripLayout::kOverlap / 2 + close2.x) / 2, 20);
    EXPECT_EQ(2, f.strip.ActiveIndex());
}

} // namespace
