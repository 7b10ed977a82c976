// The tab strip as the tab manager sees it: tabs with captions and attached contents, events,
// colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zrv {

class TTabStrip;

using TTabStripEvent = std::function<void(TTabStrip* sender)>;
// Close button of tab `index`: return true to let the strip delete the tab.
// `activeAfter` starts at -1 (the strip picks the neighbour); the handler may
// set it to the index the tab to activate will have once `index` is gone.
using TTabCloseEvent = std::function<bool(TTabStrip* sender, int index, int& activeAfter)>;
// The image to draw for tab `index` (an index into the strip's image list).
using TTabImageEvent = std::function<int(TTabStrip* sender, int index)>;
// A tab was dragged from one place to another (indices before and after).
using TTabMovedEvent = std::function<void(TTabStrip* sender, int from, int to)>;

// Colours as the colour manager gives them: red in the low byte, blue in the
// third (0x00BBGGRR).
using TSysColor = uint32_t;

inline constexpr TSysColor RgbToSys(int r, int g, int b) {
    return static_cast<TSysColor>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}

struct TTabStripColors {
    TSysColor Background = RgbToSys(204, 204, 255);
    TSysColor TabInActive = 0xFFFFFF, TxtInActive = 0, BrdInActive = 0;
    TSysColor TabActive = 0xFFFFFF, TxtActive = 0, BrdActive = 0;
    TSysColor TabHot = 0xFFFFFF, TxtHot = 0, BrdHot = 0;
};

// Opacity of a tab's fill, 0..255, after its state.
struct TTabOpacity {
    int Active = 250, Hot = 200, InActive = 150;
};

struct TTabItem {
    std::string caption;
    std::string hint; // shown as the tab's tooltip; the caption when empty
    void* data = nullptr;
};

// The ordered tab list with its rules and events, without any drawing: the
// view derives from it and repaints in Repaint(); tests of the tab manager
// can drive it directly.
//
// onChange is raised after every AddTab, InsertTab and SetActiveIndex, and
// after any other operation (delete, move, drag) that changes which index or
// which tab is active, so a listener that remembers the last active index
// never holds a stale one.
class TTabStrip {
public:
    TTabStrip() = default;
    virtual ~TTabStrip() = default;
    TTabStrip(const TTabStrip&) = delete;
    TTabStrip& operator=(const TTabStrip&) = delete;

    int Count() const { return static_cast<int>(Tabs.size()); }
    // Appends; the new tab becomes the active one. Returns its index.
    int AddTab(const std::string& caption, void* data = nullptr);
    // Inserts at `index` (clamped to 0..Count); the new tab becomes active.
    int InsertTab(int index, const std::string& caption, void* data = nullptr);
    // Removes a tab. `activate` (an index counted after the removal) picks the
    // tab to activate; -1 keeps the active tab, or, when the active tab is the
    // one removed, takes the tab that moves into its place (the last tab when
    // it was the last). An index outside the list is ignored.
    void DeleteTab(int index, int activate = -1);
    // Moves a tab; the active tab stays active wherever it lands.
    void MoveTab(int from, int to);
    // Asks the close handler and deletes the tab when it agrees; true when it
    // was deleted. This is what the close button of a tab does.
    bool CloseTab(int index);
    void Clear();

    int ActiveIndex() const { return Active; }
    // -1 or an index in the list; anything else is ignored.
    void SetActiveIndex(int index);

    const std::string& Caption(int index) const { return Tabs.at(Index(index)).caption; }
    void SetCaption(int index, const std::string& caption);
    const std::string& Hint(int index) const { return Tabs.at(Index(index)).hint; }
    void SetHint(int index, const std::string& hint);
    void* Data(int index) const { return Tabs.at(Index(index)).data; }
    void SetData(int index, void* data) { Tabs.at(Index(index)).data = data; }
    // The index of the tab carrying `data`, or -1.
    int IndexOfData(const void* data) const;
    // What the tooltip of a tab shows.
    std::string HintText(int index) const;
    // The image the strip draws for the tab: onGetImageIndex, or 0.
    int ImageIndex(int index);

    void SetColors(const TTabStripColors& c);
    const TTabStripColors& Colors() const { return colors_; }
    void SetOpacity(const TTabOpacity& o);
    const TTabOpacity& Opacity() const { return opacity_; }

    // Redraws; the logic-only strip has nothing to draw.
    virtual void Repaint() {}

    TTabStripEvent onChange;   // the active tab changed
    TTabStripEvent onAddClick; // the add button
    TTabCloseEvent onTabClose; // a tab's close button; unassigned closes nothing
    TTabImageEvent onGetImageIndex;
    TTabMovedEvent onTabMoved;

protected:
    std::vector<TTabItem> Tabs;
    int Active = -1;

    size_t Index(int index) const { return static_cast<size_t>(index); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }
    void RaiseChange();
    // Hook for the view: the tab list changed shape (added, removed, moved).
    virtual void TabsChanged() { Repaint(); }

private:
    TTabStripColors colors_;
    TTabOpacity opacity_;
};

} // namespace zrv
