// The tab strip's list rules: which tab is active after every add, insert, delete and move.
#include "browser/tab_strip.h"

#include <algorithm>

namespace zrv {

void TTabStrip::RaiseChange() {
    if (onChange) onChange(this);
}

int TTabStrip::AddTab(const std::string& caption, void* data) {
    return InsertTab(Count(), caption, data);
}

// Out-of-range positions are clamped rather than rejected, so InsertTab(99, …) on three tabs
// appends at index 3. onChange is raised even when Active keeps its number, because a different
// tab now holds it.
int TTabStrip::InsertTab(int index, const std::string& caption, void* data) {
    index = std::clamp(index, 0, Count());
    Tabs.insert(Tabs.begin() + index, TTabItem{caption, "", data});
    Active = index;
    TabsChanged();
    RaiseChange();
    return index;
}

// The old active tab's data is taken before the erase because another tab may slide into its
// index. An explicit `activate` wins over every other rule. Example with five tabs, active 2:
// deleting 1 moves the same tab to index 1; deleting the active last tab 4 activates min(4, 3) =
// 3.
void TTabStrip::DeleteTab(int index, int activate) {
    if (!Valid(index)) return;
    const int oldActive = Active;
    const void* oldData = Valid(Active) ? Tabs[Index(Active)].data : nullptr;
    const bool wasActive = index == Active;
    Tabs.erase(Tabs.begin() + index);
    if (Tabs.empty()) {
        Active = -1;
    } else if (activate >= 0 && activate < Count()) {
        Active = activate;
    } else if (wasActive) {
        Active = std::min(index, Count() - 1);
    } else if (index < Active) {
        --Active;
    }
    TabsChanged();
    // A deleted active tab always means a new active tab, even when another
    // tab carrying the same data (or none) took its index.
    if (wasActive || Active != oldActive || (Valid(Active) && Tabs[Index(Active)].data != oldData))
        RaiseChange();
}

// `to` is clamped to the last index, not to Count. The active index shifts when the moved tab
// crosses it. With Active 2, moving 0 to 3 makes it 1, and moving 4 to 1 makes it 3. onTabMoved
// fires before onChange.
void TTabStrip::MoveTab(int from, int to) {
    if (!Valid(from)) return;
    to = std::clamp(to, 0, Count() - 1);
    if (from == to) return;
    const int oldActive = Active;
    TTabItem item = std::move(Tabs[Index(from)]);
    Tabs.erase(Tabs.begin() + from);
    Tabs.insert(Tabs.begin() + to, std::move(item));
    if (Active == from)
        Active = to;
    else if (from < Active && to >= Active)
        --Active;
    else if (from > Active && to <= Active)
        ++Active;
    TabsChanged();
    if (onTabMoved) onTabMoved(this, from, to);
    if (Active != oldActive) RaiseChange();
}

// The tab is not deleted when the handler removed it, or put a different tab at `index`, because
// deleting then would take out the wrong tab. The handler's `activeAfter` goes straight to
// DeleteTab as its `activate`.
bool TTabStrip::CloseTab(int index) {
    if (!Valid(index) || !onTabClose) return false;
    int activeAfter = -1;
    // The handler may have changed the list (it should not); ask again after.
    void* data = Tabs[Index(index)].data;
    if (!onTabClose(this, index, activeAfter)) return false;
    if (!Valid(index) || Tabs[Index(index)].data != data) return false;
    DeleteTab(index, activeAfter);
    return true;
}

// onChange is raised only when some tab was active, so clearing an empty strip is silent.
void TTabStrip::Clear() {
    const bool had = Active >= 0;
    Tabs.clear();
    Active = -1;
    TabsChanged();
    if (had) RaiseChange();
}

// onChange is raised even when `index` equals the current one.
void TTabStrip::SetActiveIndex(int index) {
    if (index != -1 && !Valid(index)) return;
    Active = index;
    Repaint();
    RaiseChange();
}

void TTabStrip::SetCaption(int index, const std::string& caption) {
    if (!Valid(index)) return;
    Tabs[Index(index)].caption = caption;
    Repaint();
}

void TTabStrip::SetHint(int index, const std::string& hint) {
    if (Valid(index)) Tabs[Index(index)].hint = hint;
}

int TTabStrip::IndexOfData(const void* data) const {
    for (int i = 0; i < Count(); ++i)
        if (Tabs[Index(i)].data == data) return i;
    return -1;
}

// An empty hint falls back to the caption.
std::string TTabStrip::HintText(int index) const {
    if (!Valid(index)) return "";
    const TTabItem& t = Tabs[Index(index)];
    return t.hint.empty() ? t.caption : t.hint;
}

int TTabStrip::ImageIndex(int index) {
    if (!Valid(index) || !onGetImageIndex) return 0;
    return onGetImageIndex(this, index);
}

void TTabStrip::SetColors(const TTabStripColors& c) {
    colors_ = c;
    Repaint();
}

// Each level is clamped on its own, so 300 becomes 255 and -5 becomes 0.
void TTabStrip::SetOpacity(const TTabOpacity& o) {
    auto level = [](int v) { return std::clamp(v, 0, 255); };
    opacity_ = {level(o.Active), level(o.Hot), level(o.InActive)};
    Repaint();
}

} // namespace zrv
