// The open tabs and the trash of closed tabs, remembered between runs in history.jso.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/json_file.h"
#include "core/store_saver.h"

namespace zrv {

struct THistoryItem {
    std::string title;
    std::string url;
    std::string favicon; // kept for the file format; the tab manager leaves it empty
    bool pinned = false; // likewise always false when we write it

    bool operator==(const THistoryItem&) const = default;
};

class TZrvHistory;
using THistoryEvent = std::function<void(TZrvHistory* sender)>;

// Changes are written to the file a couple of seconds after they happen (on
// the main loop) and when the store is destroyed; nothing is written while
// the lists match the file.
class TZrvHistory {
public:
    // Loads `filen` at once; the trash keeps at most `trashlim` entries.
    TZrvHistory(const std::string& filen, int trashlim);
    // Writes the file if it is behind, then frees both lists (the trash going empty raises
    // onTrashModify once more).
    ~TZrvHistory();
    TZrvHistory(const TZrvHistory&) = delete;
    TZrvHistory& operator=(const TZrvHistory&) = delete;

    // Writes the file now. False when it could not be written (the previous
    // one is kept).
    bool flush() const;
    // A change has not reached the file yet.
    bool pending() const { return saver_.pending(); }
    void load();

    void addTab(const THistoryItem& item);
    // Moves tab `i` to the end of the trash, trims it, raises onTrashModify.
    // A position outside the list is ignored.
    void moveToTrash(int i);
    // Moves trash entry `i` to the end of the tabs, raises onTrashModify.
    void moveFromTrash(int i);
    void clearTabs();
    // Replaces the tabs; a list equal to the current one changes nothing.
    void setTabs(std::vector<THistoryItem> tabs);
    // Raises onTrashModify even when the trash was already empty.
    void clearTrash();
    // Drops the oldest entries beyond TrashLimit; raises nothing itself.
    void trimTrash();

    int countTab() const { return static_cast<int>(TabsList.size()); }
    int countTrash() const { return static_cast<int>(TrashList.size()); }
    // Copies; the position must be inside the list.
    THistoryItem getTab(int i) const { return TabsList.at(static_cast<size_t>(i)); }
    THistoryItem getTrash(int i) const { return TrashList.at(static_cast<size_t>(i)); }

    const std::string filename;
    const int TrashLimit;
    THistoryEvent onTrashModify;

private:
    std::vector<THistoryItem> TabsList;  // tab-strip order
    std::vector<THistoryItem> TrashList; // oldest first, most recently closed last
    // What the file holds, in the form we write (its lists as loaded or last
    // written); empty when unknown.
    std::string onDisk_;
    bool writeFailed_ = false; // the last write failed (and was logged)
    TZrvStoreSaver saver_;

    std::string Text() const;
    bool WriteIfBehind();

    void TrashModified();
};

} // namespace zrv
