// Fuzzes the page icon decoders and scaler under every content type, and the icon address join.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/url_utils.h"
#include "fastdial/favicon_storage.h"

namespace {

// The first input byte picks the content type, so the corpus files (a PNG,
// a JPEG, a GIF, an icon with a leading selector byte) reach their decoder.
const char* const kTypes[] = {"image/png", "image/jpeg", "image/gif", "image/x-icon"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string type = kTypes[data[0] % 4];
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);

    zrv::TImage32 img, icon, back;
    std::string error;
    if (zrv::DecodeFavicon(body, type, img, error)) {
        if (img.empty() || img.rgba.size() != static_cast<size_t>(img.width) * img.height * 4)
            __builtin_trap();
        if (!zrv::ScaleLanczos(img, 16, 16, icon)) __builtin_trap();
        // What goes into the cache must read back as the very same picture.
        const std::string file = zrv::EncodeIcon32(icon);
        if (!zrv::DecodeIco(file, back) || back.rgba != icon.rgba) __builtin_trap();
    } else if (error.empty() || !img.empty()) {
        __builtin_trap(); // a failure always says why and leaves no picture
    }

    // The same bytes as an icon reference: the store's join must agree with
    // the browser's, and the cache name must stay inside the cache folder.
    if (body.empty()) return 0;
    if (zrv::FaviconFetchUrl(body, "https", "site.ru:8080") !=
        zrv::ResolveURL(body, "https://site.ru:8080/favicon.ico"))
        __builtin_trap();
    const std::string name = zrv::FaviconCacheName(body, "https", "site.ru");
    if (name.find('/') != std::string::npos || name.size() != 7 + 6 + 33 + 4) __builtin_trap();
    return 0;
}
