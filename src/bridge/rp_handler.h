// The render-process host: module sets per page context, a favicon watcher per
// browser, and the routing of messages from the browser process.
#pragma once

#include <memory>

#include "bridge/browser_map.h"
#include "bridge/js_modules.h"

namespace zrv {

class TZrvRPHandler : public TRenderProcessHandler {
public:
    // `sites` says which frames get which page functions; the fast-dial
    // side supplies its bookmark module and favicon watcher.
    explicit TZrvRPHandler(TPageSites sites, TZrvModuleFactory makeBookmarks = {},
                           TZrvWatcherFactory makeWatcher = {});
    ~TZrvRPHandler() override;

    void OnBrowserCreated(const TRenderBrowserRef& browser) override;
    void OnBrowserDestroyed(const TRenderBrowserRef& browser) override;
    void OnContextCreated(const TRenderBrowserRef& browser, const TRenderFrameRef& frame,
                          const TJSContextRef& context) override;
    void OnContextReleased(const TRenderBrowserRef& browser, const TRenderFrameRef& frame,
                           const TJSContextRef& context) override;
    // "LoadEnd" starts the watcher its identifier names; then every message
    // goes to the module set of the browser's main-frame context. Always
    // answers "not handled".
    bool OnProcessMessageReceived(const TRenderBrowserRef& browser,
                                  const TProcessMessage& message) override;

    std::unique_ptr<TZrvJSModulesMap> moduleMap;
    std::unique_ptr<TCefBrowserMap> browserMap;
};

} // namespace zrv
