// Favicon watchers per browser.
#include "bridge/browser_map.h"

namespace zrv {

TCefBrowserMap::TCefBrowserMap(TZrvWatcherFactory makeWatcher)
    : makeWatcher_(std::move(makeWatcher)) {}

// Scans the list in order; an identifier with no record gives nullptr.
TZrvBrowserWatcher* TCefBrowserMap::findID(int32_t id) const {
    for (const auto& rec : maplist)
        if (rec.id == id) return rec.val.get();
    return nullptr;
}

void TCefBrowserMap::add(const TRenderBrowser& browser) {
    int32_t id = browser.GetIdentifier();
    for (const auto& rec : maplist)
        if (rec.id == id) return;
    // A known identifier returns early, so its watcher is kept. Without a factory the record holds
    // a null watcher, which findID also reports as nullptr.
    maplist.push_back({id, makeWatcher_ ? makeWatcher_() : nullptr});
}

void TCefBrowserMap::Delete(const TRenderBrowser& browser) {
    int32_t id = browser.GetIdentifier();
    for (auto it = maplist.begin(); it != maplist.end(); ++it) {
        if (it->id == id) {
            // The watcher is moved out first, so it is destroyed on return, after its record has
            // left the list.
            auto dying = std::move(it->val);
            maplist.erase(it);
            return;
        }
    }
}

} // namespace zrv
