// Origin checks for page messages.
#include "bridge/page_origin.h"

#include "bridge/engine.h"

namespace zrv {

bool IsVKOrigin(const std::string& origin, const std::string& vkHost) {
    TUrlParts p;
    if (vkHost.empty() || !ParseEngineUrl(origin, p)) return false;
    if (p.scheme != "http" && p.scheme != "https") return false;
    // The origin is built by the engine as scheme://host[:port]; anything with
    // a path or user part did not come from there.
    if (!p.path.empty() && p.path != "/") return false;
    if (origin.find('@') != std::string::npos) return false;
    return p.host == vkHost;
}

bool MayDriveNative(const TProcessMessage& msg, const std::string& vkHost) {
    return IsVKOrigin(msg.GetOrigin(), vkHost) && WithinPageLimits(msg);
}

} // namespace zrv
