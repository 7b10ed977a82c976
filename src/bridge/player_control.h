// The player-control and style page modules: page functions only, no callbacks.
#pragma once

#include <memory>

#include "bridge/js_adapter.h"

namespace zrv {

// Render-side module of one page context; answers native-to-page messages.
class TZrvPageModule {
public:
    virtual ~TZrvPageModule() = default;
    // True when the module recognised the message.
    virtual bool putMessage(const TProcessMessage& mess) = 0;
};

// "zrvpc_NewTrack", "zrvpc_DownloadTrack", "zrvpc_DownloadVideo", "zrvpc_AddToPlayer".
class TZrvPlayerControl : public TZrvPageModule {
public:
    TZrvPlayerControl(TRenderBrowserRef browser, TJSContextRef V8C);
    bool putMessage(const TProcessMessage&) override { return false; }

    TRenderBrowserRef browser;
    std::weak_ptr<TJSContext> V8Context;
    std::shared_ptr<TJSAdapter> func_NewTrack, func_DownloadTrack, func_DownloadVideo,
        func_AddToPlayer;
};

// "zrvsl_setVKBackground".
class TZrvStyleRP : public TZrvPageModule {
public:
    TZrvStyleRP(TRenderBrowserRef browser, TJSContextRef V8C);
    bool putMessage(const TProcessMessage&) override { return false; }

    TRenderBrowserRef browser;
    std::weak_ptr<TJSContext> V8Context;
    std::shared_ptr<TJSAdapter> func_setVKBackground;
};

} // namespace zrv
