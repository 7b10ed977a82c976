// Player-control and style messages on the browser side.
#include "bridge/page_messages.h"

#include "bridge/message_names.h"
#include "core/url_origin.h"

namespace zrv {

bool TZrvPageMessages::putMessage(const TProcessMessage& m, const std::string& viewUrl) {
    const std::string& n = m.GetName();
    size_t argc = 0;
    bool fetches = false; // the first argument is an address the program will fetch
    // The name fixes the expected argument count and whether argument 0 is an address to fetch;
    // any other name is left to other handlers.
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
    // The checks run in order: sender, then count, then types, then scheme, and the first refusal
    // wins. For example, a zrvpc_DownloadTrack from VK with two arguments is refused as "wrong
    // number of arguments".
    const char* refusal = NativeRefusal(m, viewUrl, vk_);
    if (!refusal && m.GetSize() != argc) refusal = "wrong number of arguments";
    for (size_t i = 0; !refusal && i < argc; ++i)
        if (m.GetType(i) != TMsgType::String) refusal = "an argument is not a string";
    if (!refusal && fetches && !IsHttpUrl(m.GetString(0))) refusal = "the address is not http(s)";
    // A refused message is still ours, so it returns true and no other handler sees it.
    if (refusal) {
        LogRefusedPageMessage(m, refusal);
        return true;
    }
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
