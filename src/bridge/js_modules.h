// The page modules of one JS context and the map of every context's modules.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "bridge/page_origin.h"
#include "bridge/player_control.h"
#include "bridge/web_mp3_info_rp.h"

namespace zrv {

// The bookmark module belongs to the fast-dial side, which builds on this
// one; whoever sets up the render host says how to make it.
using TZrvModuleFactory =
    std::function<std::unique_ptr<TZrvPageModule>(const TRenderBrowserRef&, const TJSContextRef&)>;

class TZrvJSModules {
public:
    // Registers the modules of `functions`: for VK the MP3 function, the
    // player-control and the style module, in this order; for the fast-dial
    // page the bookmark module.
    TZrvJSModules(TRenderBrowserRef browser, TJSContextRef context, EPageFunctions functions,
                  const TZrvModuleFactory& makeBookmarks);
    ~TZrvJSModules();
    TZrvJSModules(const TZrvJSModules&) = delete;
    TZrvJSModules& operator=(const TZrvJSModules&) = delete;

    // Asks the bookmark, MP3, player-control and style modules in this order;
    // true at the first that recognises the message.
    bool putMessage(const TProcessMessage& mess);

    TRenderBrowserRef browser;
    TJSContextRef context;
    std::shared_ptr<TWebMP3InfoRP> mp3info;
    std::unique_ptr<TZrvPageModule> bmstorjs;
    std::unique_ptr<TZrvPlayerControl> playercontrol;
    std::unique_ptr<TZrvStyleRP> StyleRP;
};

struct TZrvJSModulesMapRec {
    TJSContextRef key;
    std::unique_ptr<TZrvJSModules> val;
};

class TZrvJSModulesMap {
public:
    explicit TZrvJSModulesMap(TPageSites sites, TZrvModuleFactory makeBookmarks = {});
    TZrvJSModules* find(const TJSContext& key) const;
    // A new module set for a context not seen yet, with the page functions
    // its frame may have (PageFunctionsFor its origin and the page's
    // address); nothing for a known one or a frame that may have none.
    void initModule(const TJSContextRef& v8cntx, const TRenderBrowserRef& browser);
    // Destroys the set of a context; an unknown context changes nothing.
    void finalModule(const TJSContext& v8cntx);
    size_t size() const { return mp3map.size(); }

    std::vector<TZrvJSModulesMapRec> mp3map;

private:
    TPageSites sites_;
    TZrvModuleFactory makeBookmarks_;
};

} // namespace zrv
