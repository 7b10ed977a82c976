// Builds the trash menu's items and turns a click on one into a reopen or clear request.
#include "browser/trash_menu.h"

namespace zrv {

namespace {

// Byte offsets where the first `n` code points end.
size_t PrefixBytes(const std::string& s, size_t n) {
    size_t i = 0;
    while (i < s.size() && n > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        --n;
    }
    return i;
}

size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace

std::string ShortenTitle(const std::string& title, size_t limit) {
    if (CodePoints(title) <= limit) return title;
    const size_t keep = limit > 3 ? limit - 3 : 0;
    return title.substr(0, PrefixBytes(title, keep)) + "...";
}

void TTrashMenuModel::UpdateList() {
    items_.clear();
    const int n = history ? history->countTrash() : 0;
    if (n == 0) {
        items_.push_back({TTrashMenuItem::Empty, kTrashEmptyCaption, "", -1, false});
    } else {
        for (int i = n - 1; i >= 0; --i) {
            const THistoryItem e = history->getTrash(i);
            // An entry saved without a title (by an older run) shows its address.
            const std::string& caption = e.title.empty() ? e.url : e.title;
            items_.push_back({TTrashMenuItem::Entry, ShortenTitle(caption), e.url, i, true});
        }
        items_.push_back({TTrashMenuItem::Separator, "-", "", -1, true});
        items_.push_back({TTrashMenuItem::Clear, kTrashClearCaption, "", -1, true});
    }
    Rebuilt();
}

void TTrashMenuModel::ItemClicked(int position) {
    if (position < 0 || position >= static_cast<int>(items_.size())) return;
    const TTrashMenuItem& item = items_[static_cast<size_t>(position)];
    if (item.kind == TTrashMenuItem::Entry) {
        // The trash may have changed since the menu was built; an entry that
        // is gone reopens nothing.
        if (!history || item.trashIndex >= history->countTrash()) return;
        if (onTrashRecover) onTrashRecover(this, item.trashIndex);
    } else if (item.kind == TTrashMenuItem::Clear) {
        if (onTrashClear) onTrashClear(this);
    }
}

} // namespace zrv
