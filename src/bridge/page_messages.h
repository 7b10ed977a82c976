// The player-control and style messages a browser tab acts on, checked for
// sender, argument count and types before they become events.
#pragma once

#include <functional>
#include <string>

#include "bridge/engine.h"
#include "bridge/page_origin.h"

namespace zrv {

// The browser frame owns one and forwards its events as its own. Only the VK
// site (see MayDriveNative) may drive these features; anything else is
// dropped silently.
class TZrvPageMessages {
public:
    explicit TZrvPageMessages(TVKSite vk) : vk_(std::move(vk)) {}

    // Checks "zrvpc_NewTrack", "zrvsl_setVKBackground", the two track
    // messages and "zrvpc_DownloadVideo"; true when the name is one of them
    // (acted on or not), false for any other name. `viewUrl` is the address
    // the tab's view has committed. Every argument must be a string, and a
    // track or video address must be http or https: the program fetches
    // nothing else.
    bool putMessage(const TProcessMessage& mess, const std::string& viewUrl);

    std::function<void(TZrvPageMessages* sender, const std::string& artist,
                       const std::string& title)>
        onVKNewTrack;
    std::function<void(TZrvPageMessages* sender, const std::string& url)> onVKBackgroundChange;
    std::function<void(TZrvPageMessages*sender, const std::string&url, const std::string&artist,
                       const std::string&title)>
        onVKMDownload, onVKMAddPlaylist;
    std::function<void(TZrvPageMessages* sender, const std::string& url, const std::string& title)>
        onVKVDownload;

private:
    TVKSite vk_;
};

} // namespace zrv
