// Fuzzes what a web process can hand the browser process: the message
// parameters in their wire form, then the tab's dispatch of them.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/message_names.h"
#include "bridge/page_messages.h"
#include "bridge/page_origin.h"
#include "bridge/web_mp3_info.h"
#include "core/url_origin.h"
#include "platform/webkit/message_variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zrv;
    // The first byte picks the message name and the committed address of the
    // tab; the rest are the parameters exactly as they cross between the
    // processes (a byte string in the wire form, untrusted).
    static const char* const names[] = {
        msg::kPcNewTrack,        msg::kPcDownloadTrack, msg::kPcAddToPlayer, msg::kPcDownloadVideo,
        msg::kSlSetVKBackground, msg::kMp3Request,      msg::kBmAdd,         "unknown"};
    static const char* const views[] = {"https://vk.com/feed", "https://evil.example/"};
    const uint8_t pick = size ? data[0] : 0;
    const char* name = names[pick % 8];
    const std::string viewUrl = views[(pick >> 3) & 1];
    GVariant* params = g_variant_ref_sink(g_variant_new_fixed_array(
        G_VARIANT_TYPE_BYTE, size ? data + 1 : nullptr, size ? size - 1 : 0, 1));
    auto m = webkit::VariantToMessage(name, params, kMaxPageArgs);
    g_variant_unref(params);
    if (!m) return 0;
    if (m->GetSize() > kMaxPageArgs) __builtin_trap();

    // The dispatch the browser frame uses for every page message.
    const TVKSite vk{"vk.com"};
    TZrvPageMessages pm(vk);
    int events = 0;
    std::string fetched; // an address the program would go and fetch
    pm.onVKNewTrack = [&](TZrvPageMessages*, const std::string&, const std::string&) { ++events; };
    pm.onVKBackgroundChange = [&](TZrvPageMessages*, const std::string&) { ++events; };
    auto track = [&](TZrvPageMessages*, const std::string& u, const std::string&,
                     const std::string&) {
        ++events;
        fetched = u;
    };
    pm.onVKMDownload = track;
    pm.onVKMAddPlaylist = track;
    pm.onVKVDownload = [&](TZrvPageMessages*, const std::string& u, const std::string&) {
        ++events;
        fetched = u;
    };
    const bool taken = pm.putMessage(*m, viewUrl);
    if (events > 1) __builtin_trap();
    if (events && (!taken || !IsVKOrigin(m->GetOrigin(), vk) || !IsVKUrl(viewUrl, vk)))
        __builtin_trap(); // acted for another site, or in a view of another site
    if (!fetched.empty() && !IsHttpUrl(fetched)) __builtin_trap();

    // The same bytes as the head of an MP3 file.
    (void)ID3v2TagLength(data, size);

    // And back again: what we send must read back the same.
    GVariant* again = g_variant_ref_sink(webkit::MessageToVariant(*m));
    auto round = webkit::VariantToMessage(name, again);
    g_variant_unref(again);
    if (!round || round->GetSize() != m->GetSize() || round->GetOrigin() != m->GetOrigin())
        __builtin_trap();
    for (size_t i = 0; i < m->GetSize(); ++i) {
        if (round->GetType(i) != m->GetType(i)) __builtin_trap();
        if (m->GetType(i) == TMsgType::String && round->GetString(i) != m->GetString(i))
            __builtin_trap();
    }
    return 0;
}
