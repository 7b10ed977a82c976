// The fast-dial page's bookmark module in the web process: seven page
// functions and five page callbacks.
#pragma once

#include <array>
#include <memory>

#include "bridge/js_adapter.h"
#include "bridge/player_control.h"

namespace zrv {

class TBMStorageJS : public TZrvPageModule {
public:
    TBMStorageJS(TRenderBrowserRef browser, TJSContextRef V8C);
    // Offers the message to the callbacks "zrvbm_onJSONData",
    // "zrvbm_setBackground", "zrvbm_onAdd", "zrvbm_onDelete",
    // "zrvbm_onFaviconUrl" in this order.
    bool putMessage(const TProcessMessage& mess) override;

    TRenderBrowserRef browser;
    std::weak_ptr<TJSContext> V8Context;
    std::shared_ptr<TJSAdapter> func_ShowAll, func_Add, func_Delete, func_Move, func_Modify,
        func_getBackground, func_openUrl;
    std::array<std::unique_ptr<TJSAdapter2>, 5> inAdapters;
};

} // namespace zrv
