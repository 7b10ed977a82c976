// Render-process host.
#include "bridge/rp_handler.h"

#include "bridge/message_names.h"

namespace zrv {

TZrvRPHandler::TZrvRPHandler(TPageSites sites, TZrvModuleFactory makeBookmarks,
                             TZrvWatcherFactory makeWatcher)
    : moduleMap(std::make_unique<TZrvJSModulesMap>(std::move(sites), std::move(makeBookmarks))),
      browserMap(std::make_unique<TCefBrowserMap>(std::move(makeWatcher))) {}

// Left to itself, member order would destroy browserMap first. Resetting here releases the module
// sets before the watchers.
TZrvRPHandler::~TZrvRPHandler() {
    moduleMap.reset();
    browserMap.reset();
}

void TZrvRPHandler::OnBrowserCreated(const TRenderBrowserRef& browser) {
    if (browser) browserMap->add(*browser);
}

void TZrvRPHandler::OnBrowserDestroyed(const TRenderBrowserRef& browser) {
    if (browser) browserMap->Delete(*browser);
}

void TZrvRPHandler::OnContextCreated(const TRenderBrowserRef& browser, const TRenderFrameRef&,
                                     const TJSContextRef& context) {
    moduleMap->initModule(context, browser);
}

void TZrvRPHandler::OnContextReleased(const TRenderBrowserRef&, const TRenderFrameRef&,
                                      const TJSContextRef& context) {
    if (context) moduleMap->finalModule(*context);
}

bool TZrvRPHandler::OnProcessMessageReceived(const TRenderBrowserRef& browser,
                                             const TProcessMessage& message) {
    // Without a browser there is nothing to route the message to, so it is reported as not
    // handled.
    if (!browser) return false;
    if (message.GetName() == msg::kLoadEnd) {
        // Argument 0 is the identifier of the watcher's browser; an identifier with no watcher
        // does nothing. LoadEnd then goes on to the modules like any other message.
        if (auto* watcher = browserMap->findID(message.GetInt(0))) watcher->GetFavicon(browser);
    }
    auto frame = browser->GetMainFrame();
    auto context = frame ? frame->GetV8Context() : nullptr;
    // A browser without a main frame or context, or a context without a module set, drops the
    // message.
    if (context) {
        if (auto* modules = moduleMap->find(*context)) modules->putMessage(message);
    }
    // The result is false whatever was done above.
    return false;
}

} // namespace zrv
