// The favicon watcher of one page in the web process: reports the icon link
// of the document's head after each load, and every later change of it.
#pragma once

#include <memory>

#include "bridge/browser_map.h"

namespace zrv {

// An icon link: tag "link", rel exactly "icon" or "shortcut icon" and an href
// naming a picture (".ico", ".png", ".gif", ".jp", ".bmp"), all compared
// lower-cased.
bool IsIconRel(const std::string& rel);
bool HasIconExtension(const std::string& href);

class TZrvFaviconRP : public TZrvBrowserWatcher {
public:
    TZrvFaviconRP();
    ~TZrvFaviconRP() override;
    // Walks the head of the main frame's document and starts watching it.
    void GetFavicon(const TRenderBrowserRef& browser) override;

    TRenderBrowserRef browser;

private:
    // Shared with the DOM listeners, which may outlive the watcher.
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace zrv
