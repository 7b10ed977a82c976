// Module sets per JS context.
#include "bridge/js_modules.h"

namespace zrv {

TZrvJSModules::TZrvJSModules(TRenderBrowserRef b, TJSContextRef c, EPageFunctions functions,
                             const TZrvModuleFactory& makeBookmarks)
    : browser(std::move(b)), context(std::move(c)) {
    if (functions == EPageFunctions::VK) {
        mp3info = TWebMP3InfoRP::registerFunction(browser, context);
        playercontrol = std::make_unique<TZrvPlayerControl>(browser, context);
        StyleRP = std::make_unique<TZrvStyleRP>(browser, context);
    } else if (functions == EPageFunctions::FastDial && makeBookmarks) {
        bmstorjs = makeBookmarks(browser, context);
    }
}

TZrvJSModules::~TZrvJSModules() {
    bmstorjs.reset();
    playercontrol.reset();
    StyleRP.reset();
    // The engine still holds the MP3 handler through its function; the pending
    // callback must not outlive the context, or it would keep the page alive.
    if (mp3info) mp3info->release();
}

bool TZrvJSModules::putMessage(const TProcessMessage& mess) {
    if (bmstorjs && bmstorjs->putMessage(mess)) return true;
    if (mp3info && mp3info->putMessage(mess)) return true;
    if (playercontrol && playercontrol->putMessage(mess)) return true;
    return StyleRP && StyleRP->putMessage(mess);
}

TZrvJSModulesMap::TZrvJSModulesMap(TPageSites sites, TZrvModuleFactory makeBookmarks)
    : sites_(std::move(sites)), makeBookmarks_(std::move(makeBookmarks)) {}

TZrvJSModules* TZrvJSModulesMap::find(const TJSContext& key) const {
    for (const auto& rec : mp3map)
        if (rec.key->IsSame(key)) return rec.val.get();
    return nullptr;
}

void TZrvJSModulesMap::initModule(const TJSContextRef& v8cntx, const TRenderBrowserRef& browser) {
    if (!v8cntx || !browser || find(*v8cntx)) return;
    auto frame = v8cntx->GetFrame();
    auto main = browser->GetMainFrame();
    if (!frame || !main) return;
    const EPageFunctions functions = PageFunctionsFor(frame->GetOrigin(), main->GetURL(), sites_);
    if (functions == EPageFunctions::None) return;
    mp3map.push_back(
        {v8cntx, std::make_unique<TZrvJSModules>(browser, v8cntx, functions, makeBookmarks_)});
}

void TZrvJSModulesMap::finalModule(const TJSContext& v8cntx) {
    for (auto it = mp3map.begin(); it != mp3map.end(); ++it) {
        if (it->key->IsSame(v8cntx)) {
            // Out of the list before it dies, so nothing it calls finds it half gone.
            auto dying = std::move(it->val);
            mp3map.erase(it);
            return;
        }
    }
}

} // namespace zrv
