// Origin checks for page messages.
#include "bridge/page_origin.h"

#include <string_view>

namespace zrv {

// Read by hand rather than with the URL parser: it runs for every page
// message, and the origin the engine builds has one exact shape,
// "scheme://host" or "scheme://host:port"; anything else is refused.
bool IsVKOrigin(const std::string& origin, const std::string& vkHost) {
    std::string_view rest(origin);
    if (rest.starts_with("https://"))
        rest.remove_prefix(8);
    else if (rest.starts_with("http://"))
        rest.remove_prefix(7);
    else
        return false;
    size_t colon = rest.find(':');
    std::string_view host = rest.substr(0, colon);
    if (colon != std::string_view::npos) {
        std::string_view port = rest.substr(colon + 1);
        if (port.empty() || port.size() > 5) return false;
        for (char c : port)
            if (c < '0' || c > '9') return false;
    }
    return !vkHost.empty() && host == vkHost;
}

bool MayDriveNative(const TProcessMessage& msg, const std::string& vkHost) {
    return IsVKOrigin(msg.GetOrigin(), vkHost) && WithinPageLimits(msg);
}

} // namespace zrv
