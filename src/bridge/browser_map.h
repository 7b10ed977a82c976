// The favicon watcher of every browser of this web process, by identifier.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bridge/engine.h"

namespace zrv {

// What the render host needs of a favicon watcher (the watcher itself belongs
// to the fast-dial side).
class TZrvBrowserWatcher {
public:
    virtual ~TZrvBrowserWatcher() = default;
    // Looks at the page of `browser` now that it has loaded.
    virtual void GetFavicon(const TRenderBrowserRef& browser) = 0;
};
using TZrvWatcherFactory = std::function<std::unique_ptr<TZrvBrowserWatcher>()>;

struct TCefBrowserMapRec {
    int32_t id = 0;
    std::unique_ptr<TZrvBrowserWatcher> val;
};

class TCefBrowserMap {
public:
    explicit TCefBrowserMap(TZrvWatcherFactory makeWatcher = {});
    TZrvBrowserWatcher* find(const TRenderBrowser& browser) const {
        return findID(browser.GetIdentifier());
    }
    TZrvBrowserWatcher* findID(int32_t id) const;
    // A new idle watcher for an unknown identifier; a known one is kept.
    void add(const TRenderBrowser& browser);
    void Delete(const TRenderBrowser& browser);
    size_t size() const { return maplist.size(); }

    std::vector<TCefBrowserMapRec> maplist;

private:
    TZrvWatcherFactory makeWatcher_;
};

} // namespace zrv
