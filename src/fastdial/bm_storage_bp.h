// The fast-dial page's bridge in the browser process: answers the page's
// "zrvbm_" messages from the bookmark store and tells the page of changes.
#pragma once

#include <functional>
#include <string>

#include "bridge/engine.h"
#include "fastdial/bookmarks.h"

namespace zrv {

class TBMStorageBP;
using TBMOpenUrlEvent = std::function<void(TBMStorageBP* sender, const std::string& url)>;

class TBMStorageBP {
public:
    // `pageOrigin` is the origin of the fast-dial page (OriginOfUrl of its
    // address): messages from any other page of the view are ignored, so a
    // site the user reached from the new-tab view cannot edit the bookmarks.
    TBMStorageBP(TBrowserView* _browser, TBMStorage* _storage, std::string pageOrigin);
    ~TBMStorageBP();
    TBMStorageBP(const TBMStorageBP&) = delete;
    TBMStorageBP& operator=(const TBMStorageBP&) = delete;

    // Handles the "zrvbm_" page messages; false for any other name.
    bool putMessage(const TProcessMessage& mess);
    void setBackground(const std::string& newbg);
    void setFavicon(int idx, const std::string& faviconUrl);

    TBrowserView* browser;
    TBMStorage* storage;
    bool nocallback = false;
    std::string background = "#aaffaa";
    TBMOpenUrlEvent onOpenUrl;

private:
    std::string pageOrigin_;
    void send(const TProcessMessage& m);
};

} // namespace zrv
