// The proxy exemptions of the environment (no_proxy), read one way for every HTTP stack we drive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zrv {

// A no_proxy list as curl reads it: entries separated by commas or blanks, case ignored, a
// port ignored, "*." or "." in front meaning the same as the bare domain.
struct TNoProxy {
    bool everyHost = false; // a lone "*": nothing goes through a proxy
    // Host names (each also covering the names under it) and addresses (matched whole), lower
    // case, without port, brackets or dots at either end.
    std::vector<std::string> hosts;
};

TNoProxy ParseNoProxy(std::string_view list);
// no_proxy, or NO_PROXY when that is unset or empty.
TNoProxy NoProxyFromEnvironment();
// Whether a request to `host` (a name, an address, a v6 address in brackets or not) goes
// straight to the server.
bool HostBypassesProxy(std::string_view host, const TNoProxy& exemptions);

} // namespace zrv
