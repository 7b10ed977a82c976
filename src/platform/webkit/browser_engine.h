// The engine interface's browser half on WebKitGTK: the program's one web
// context, its views and its cookie store.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/engine.h"

namespace zrv {

// Needs GTK initialised. Every web process started for the engine loads the
// extension library from settings.extensionDir.
std::unique_ptr<TEngine> CreateWebKitEngine(const TEngineSettings& settings);

// Bare WebKit user messages between a view and its page, past the bridge:
// the yardstick the bridge is measured against. The page answers an echo with
// one bare message and a burst with `count` of them; each arriving bare
// message calls the handler.
void SendBareEcho(TBrowserView& view);
void SendBareBurst(TBrowserView& view, int count);
void OnBareMessage(TBrowserView& view, std::function<void(const std::string& name)> handler);
// The page's web process answers with the bare message "zrv:stats=<n>", n the
// number of module sets it holds (for leak checks).
void AskModuleSets(TBrowserView& view);

} // namespace zrv
