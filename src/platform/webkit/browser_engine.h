// The engine interface's browser half on WebKitGTK: the program's one web
// context, its views and its cookie store.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/engine.h"

namespace zrv {

// Needs GTK initialised. Every web process started for the engine loads the
// extension library from settings.extensionDir.
std::unique_ptr<TEngine> CreateWebKitEngine(const TEngineSettings& settings);

// Starts a web process now, while the window is still being built; the first
// view created afterwards takes it over. Unclaimed, it ends after a while.
void PrewarmWebProcess(TEngine& engine);

// Whether `widget` (a GtkWidget*) is a view of this engine whose page is
// alive to take key presses; false for other widgets, and for a view whose
// web process has ended and that has loaded nothing since.
bool PageTakesKeys(void* widget);

// A right click on a misspelled word of a field shows the engine's own menu
// with its spelling guesses and kAddWordLabel, which adds the word to the
// user's dictionary; the handler hears the guesses first.
inline constexpr const char* kAddWordLabel = "Добавить в словарь";
void OnSpellingMenu(TBrowserView& view,
                    std::function<void(const std::vector<std::string>& guesses)> handler);

// The page's web process answers with the engine-internal message
// "zrv:stats=<n>;<token>" to the view (which leaves it to other listeners),
// n the number of module sets it holds (for leak checks), token one per web
// process.
void AskModuleSets(TBrowserView& view);

} // namespace zrv
