// Origin checks for page messages.
#include "bridge/page_origin.h"

#include "core/url_origin.h"

namespace zrv {

namespace {

// The origin the engine builds has one exact shape, "scheme://host" or
// "scheme://host:port": a path, query, fragment or user part means it was
// not built by the engine.
bool OriginShaped(const std::string& origin) {
    size_t sep = origin.find("://");
    return sep != std::string::npos && sep > 0 &&
           origin.find_first_of("/?#@\\", sep + 3) == std::string::npos;
}

} // namespace

bool IsVKUrl(const std::string& url, const TVKSite& vk) {
    TUrlOrigin o;
    if (vk.host.empty() || !ParseUrlOrigin(url, o) || o.host != vk.host) return false;
    if (o.scheme == "https") return o.port == (vk.port ? vk.port : 443);
    return vk.allowHttp && o.scheme == "http" && o.port == (vk.port ? vk.port : 80);
}

bool IsVKOrigin(const std::string& origin, const TVKSite& vk) {
    return OriginShaped(origin) && IsVKUrl(origin, vk);
}

bool SameOrigin(const std::string& origin, const std::string& viewUrl) {
    TUrlOrigin a, b;
    return OriginShaped(origin) && ParseUrlOrigin(origin, a) && ParseUrlOrigin(viewUrl, b) &&
           a == b;
}

bool MayDriveNative(const TProcessMessage& msg, const std::string& viewUrl, const TVKSite& vk) {
    return IsVKOrigin(msg.GetOrigin(), vk) && SameOrigin(msg.GetOrigin(), viewUrl) &&
           WithinPageLimits(msg);
}

} // namespace zrv
