// Player-control and style messages on the browser side.
#include "bridge/page_messages.h"

#include "bridge/message_names.h"
#include "core/url_origin.h"

namespace zrv {

bool TZrvPageMessages::putMessage(const TProcessMessage& m, const std::string& viewUrl) {
    const std::string& n = m.GetName();
    size_t argc = 0;
    bool fetches = false; // the first argument is an address the program will fetch
    if (n == msg::kPcNewTrack)
        argc = 2;
    else if (n == msg::kPcDownloadVideo)
        argc = 2, fetches = true;
    else if (n == msg::kSlSetVKBackground)
        argc = 1;
    else if (n == msg::kPcDownloadTrack || n == msg::kPcAddToPlayer)
        argc = 3, fetches = true;
    else
        return false;
    if (m.GetSize() != argc || !MayDriveNative(m, viewUrl, vk_)) return true;
    for (size_t i = 0; i < argc; ++i)
        if (m.GetType(i) != TMsgType::String) return true;
    if (fetches && !IsHttpUrl(m.GetString(0))) return true;
    if (n == msg::kPcNewTrack) {
        if (onVKNewTrack) onVKNewTrack(this, m.GetString(0), m.GetString(1));
    } else if (n == msg::kSlSetVKBackground) {
        if (onVKBackgroundChange) onVKBackgroundChange(this, m.GetString(0));
    } else if (n == msg::kPcDownloadTrack) {
        if (onVKMDownload) onVKMDownload(this, m.GetString(0), m.GetString(1), m.GetString(2));
    } else if (n == msg::kPcAddToPlayer) {
        if (onVKMAddPlaylist)
            onVKMAddPlaylist(this, m.GetString(0), m.GetString(1), m.GetString(2));
    } else if (onVKVDownload) {
        onVKVDownload(this, m.GetString(0), m.GetString(1));
    }
    return true;
}

} // namespace zrv
