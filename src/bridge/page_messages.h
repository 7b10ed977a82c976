// The player-control and style messages a browser tab acts on, checked for
// origin and argument count before they become events.
#pragma once

#include <functional>
#include <string>

#include "bridge/engine.h"

namespace zrv {

class TZrvPageMessages;

// The browser frame owns one and forwards its events as its own. Only pages
// on the VK site (http or https, exactly the VK host, main frame or a VK
// sub-frame) may drive these features; anything else is dropped silently.
class TZrvPageMessages {
public:
    explicit TZrvPageMessages(std::string vkHost) : vkHost_(std::move(vkHost)) {}

    // Checks "zrvpc_NewTrack", "zrvsl_setVKBackground", the two track
    // messages and "zrvpc_DownloadVideo" in this order; true when the name is
    // one of them (acted on or not), false for any other name.
    bool putMessage(const TProcessMessage& mess);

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
    std::string vkHost_;
};

} // namespace zrv
