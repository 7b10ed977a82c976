// Fuzzes the checks that decide who may drive native features: the VK-address
// test, the origin test and the comparison with the view's own address.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/engine.h"
#include "bridge/page_origin.h"
#include "core/url_origin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zrv;
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first line is a page address, the rest an origin as a web process reports it.
    size_t nl = text.find('\n');
    const std::string url = text.substr(0, nl);
    const std::string origin = nl == std::string::npos ? OriginOfUrl(url) : text.substr(nl + 1);
    const TVKSite vk{"vk.com"}, vkHttp{"vk.com", true};

    TUrlOrigin o;
    const bool parsed = ParseUrlOrigin(url, o);
    if (IsVKUrl(url, vk) && !(parsed && o.host == "vk.com" && o.scheme == "https" && o.port == 443))
        __builtin_trap();
    if (IsVKUrl(url, vkHttp) &&
        !(parsed && o.host == "vk.com" &&
          ((o.scheme == "https" && o.port == 443) || (o.scheme == "http" && o.port == 80))))
        __builtin_trap();
    // The only origin of the VK site there is, in the engine's own form.
    if (IsVKOrigin(origin, vk) && origin != "https://vk.com") __builtin_trap();
    if (SameOrigin(origin, url) && !parsed) __builtin_trap();
    // A VK page's own origin, as the web process computes it, is VK's. (The
    // other way round the address test may be stricter: it refuses control
    // characters the engine's parser lets by, which only refuses more.)
    if (IsVKUrl(url, vk) && !IsVKOrigin(OriginOfUrl(url), vk)) __builtin_trap();
    (void)IsHttpUrl(url);
    return 0;
}
