// Scheme, host and port of an address, read strictly: what the origin and VK-address checks trust.
#pragma once

#include <string>

namespace zrv {

// The scheme and host in lower case; the port as given or, when absent, the
// scheme's default (80 for http, 443 for https, -1 for other schemes).
struct TUrlOrigin {
    std::string scheme;
    std::string host;
    int port = -1;

    bool operator==(const TUrlOrigin&) const = default;
};

// Parses an absolute address the way a browser does ("https://vk.com@evil.example/"
// is on evil.example). False for anything that is not an absolute address
// with a host, or that holds control characters or spaces.
bool ParseUrlOrigin(const std::string& url, TUrlOrigin& out);

// The address is http or https (the only schemes the program fetches itself).
bool IsHttpUrl(const std::string& url);

} // namespace zrv
