// Origin checks for page messages.
#include "bridge/page_origin.h"

#include <cstdlib>

#include "bridge/engine.h"
#include "core/log.h"
#include "core/test_sites.h"
#include "core/url_origin.h"

namespace zrv {

namespace {

// The origin the engine builds has one exact form, what OriginOfUrl makes of
// the frame's address: "scheme://host", or "scheme://host:port" for a port
// other than the scheme's own, the host in lower case. Anything else (a
// path, a user part, an empty or default port, capitals) was not built by
// the engine.
bool OriginShaped(const std::string& origin) {
    return !origin.empty() && OriginOfUrl(origin) == origin;
}

} // namespace

TVKSite VKSiteOf(const std::string& host) {
    TVKSite vk{host, PlainHttpTestSites()};
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(':') == colon && colon + 1 < host.size() &&
        host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        vk.host = host.substr(0, colon);
        vk.port = std::atoi(host.c_str() + colon + 1);
    }
    return vk;
}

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

bool VKFrameOfVKPage(const std::string& frameOrigin, const std::string& pageUrl,
                     const TVKSite& vk) {
    return IsVKOrigin(frameOrigin, vk) && SameOrigin(frameOrigin, pageUrl);
}

bool MayDriveNative(const TProcessMessage& msg, const std::string& viewUrl, const TVKSite& vk) {
    return NativeRefusal(msg, viewUrl, vk) == nullptr;
}

const char* NativeRefusal(const TProcessMessage& msg, const std::string& viewUrl,
                          const TVKSite& vk) {
    if (!IsVKOrigin(msg.GetOrigin(), vk)) return "not from the VK site";
    if (!SameOrigin(msg.GetOrigin(), viewUrl)) return "the view does not show its sender's site";
    if (!WithinPageLimits(msg)) return "beyond the page limits";
    return nullptr;
}

void LogRefusedPageMessage(const TProcessMessage& msg, const char* why) {
    // Name and origin come from the web process: only their start goes into the log.
    LogInfo(ELogDomain::Bridge, "page message " + msg.GetName().substr(0, 64) + " from " +
                                    msg.GetOrigin().substr(0, 200) + " refused: " + why);
}

EPageFunctions PageFunctionsFor(const std::string& frameOrigin, const std::string& pageUrl,
                                const TPageSites& sites) {
    if (VKFrameOfVKPage(frameOrigin, pageUrl, sites.vk)) return EPageFunctions::VK;
    // The fast-dial page is a local file: its origin is its own address.
    const std::string fastDial = OriginOfUrl(sites.fastDialUrl);
    if (!fastDial.empty() && frameOrigin == fastDial && OriginOfUrl(pageUrl) == fastDial)
        return EPageFunctions::FastDial;
    return EPageFunctions::None;
}

} // namespace zrv
