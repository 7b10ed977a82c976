// The player-control and style page modules.
#include "bridge/player_control.h"

#include "bridge/message_names.h"

namespace zrv {

// Each of the four page functions is registered on this context; the fields keep the adapters
// alive alongside the engine's functions.
TZrvPlayerControl::TZrvPlayerControl(TRenderBrowserRef b, TJSContextRef V8C)
    : browser(std::move(b)), V8Context(V8C) {
    func_NewTrack = TJSAdapter::Register(msg::kPcNewTrack, browser, V8C);
    func_DownloadTrack = TJSAdapter::Register(msg::kPcDownloadTrack, browser, V8C);
    func_DownloadVideo = TJSAdapter::Register(msg::kPcDownloadVideo, browser, V8C);
    func_AddToPlayer = TJSAdapter::Register(msg::kPcAddToPlayer, browser, V8C);
}

// There is one page function and no callbacks, so putMessage never claims a message.
TZrvStyleRP::TZrvStyleRP(TRenderBrowserRef b, TJSContextRef V8C)
    : browser(std::move(b)), V8Context(V8C) {
    func_setVKBackground = TJSAdapter::Register(msg::kSlSetVKBackground, browser, V8C);
}

} // namespace zrv
