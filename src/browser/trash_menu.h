// The trash menu's content, built from the history store's trash: newest first, then the clear
// command.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "browser/history.h"

namespace zrv {

class TTrashMenuModel;
using TTrashRecoverEvent = std::function<void(TTrashMenuModel* sender, int index)>;
using TTrashClearEvent = std::function<void(TTrashMenuModel* sender)>;

struct TTrashMenuItem {
    enum Kind { Empty, Entry, Separator, Clear } kind = Empty;
    std::string caption;
    std::string hint;    // the entry's address
    int trashIndex = -1; // the entry's index in the trash
    bool enabled = true;
};

inline constexpr const char* kTrashEmptyCaption = "Корзина пуста";
inline constexpr const char* kTrashClearCaption = "Очистить корзину";

// At most `limit` characters (code points, never splitting one): a longer
// text keeps its first limit-3 and gets "...".
std::string ShortenTitle(const std::string& title, size_t limit = 50);

// The menu without its widgets: the view derives, shows Items() in Rebuilt()
// and reports clicks by position.
class TTrashMenuModel {
public:
    TTrashMenuModel() = default;
    virtual ~TTrashMenuModel() = default;
    TTrashMenuModel(const TTrashMenuModel&) = delete;
    TTrashMenuModel& operator=(const TTrashMenuModel&) = delete;

    // Rebuilds the items from `history` (an unset store shows an empty trash).
    void UpdateList();
    const std::vector<TTrashMenuItem>& Items() const { return items_; }
    // The item at position p (0 at the top) was clicked.
    void ItemClicked(int position);

    TZrvHistory* history = nullptr; // set by the tab manager; not owned
    TTrashRecoverEvent onTrashRecover;
    TTrashClearEvent onTrashClear;

protected:
    virtual void Rebuilt() {}

private:
    std::vector<TTrashMenuItem> items_;
};

} // namespace zrv
