// Fuzzes what a web process can hand the browser process: the serialized
// message parameters, and the message handling that follows.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/message_names.h"
#include "bridge/page_messages.h"
#include "bridge/page_origin.h"
#include "bridge/web_mp3_info.h"
#include "platform/webkit/message_variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zrv;
    // The first byte picks the message name, the rest are the parameters as
    // they arrive over the wire (untrusted serialized GVariant).
    static const char* const names[] = {
        msg::kPcNewTrack,        msg::kPcDownloadTrack, msg::kPcAddToPlayer, msg::kPcDownloadVideo,
        msg::kSlSetVKBackground, msg::kMp3Request,      msg::kBmAdd,         "unknown"};
    const char* name = names[size ? data[0] % 8 : 0];
    GBytes* bytes = g_bytes_new(size ? data + 1 : nullptr, size ? size - 1 : 0);
    GVariant* params =
        g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), bytes, FALSE));
    g_bytes_unref(bytes);
    auto m = webkit::VariantToMessage(name, params, kMaxPageArgs);
    g_variant_unref(params);
    if (!m) return 0;
    if (m->GetSize() > kMaxPageArgs) __builtin_trap();

    TZrvPageMessages pm("vk.com");
    size_t seen = 0;
    pm.onVKNewTrack = [&](TZrvPageMessages*, const std::string& a, const std::string& t) {
        seen += a.size() + t.size();
    };
    pm.onVKBackgroundChange = [&](TZrvPageMessages*, const std::string& u) { seen += u.size(); };
    bool taken = pm.putMessage(*m);
    if (taken && seen && !IsVKOrigin(m->GetOrigin(), "vk.com"))
        __builtin_trap(); // acted for another site
    (void)OriginOfUrl(m->GetString(0));

    // The same bytes as the head of an MP3 file.
    (void)ID3v2TagLength(data, size);

    // And back again: what we send must read back the same.
    GVariant* again = g_variant_ref_sink(webkit::MessageToVariant(*m));
    auto round = webkit::VariantToMessage(name, again);
    g_variant_unref(again);
    if (!round || round->GetSize() != m->GetSize() || round->GetOrigin() != m->GetOrigin())
        __builtin_trap();
    return 0;
}
