// Who may drive the program: the VK-address test and the origin checks applied to page messages.
#pragma once

#include <string>

#include "bridge/process_message.h"

namespace zrv {

// The VK site as the bridge trusts it: https on exactly `host` at the default
// port; http at port 80 as well only when `allowHttp` (tests that serve a
// fake VK over plain http).
struct TVKSite {
    std::string host;
    bool allowHttp = false;
    // 0: the scheme's default port, as the real site has it; tests that
    // serve VK from a local server name theirs.
    int port = 0;
};

// The address is a page of the VK site. The host is parsed, not matched as
// text: "https://vk.com@evil.example/" and "https://vk.com.evil.example/" are not VK.
bool IsVKUrl(const std::string& url, const TVKSite& vk);

// The origin ("scheme://host" or "scheme://host:port", as the web process
// reports it) is the VK site's. Frames of other sites, sub-frames of other
// sites inside a VK page and frames without an origin (about:blank, srcdoc,
// data:, file:) are refused.
bool IsVKOrigin(const std::string& origin, const TVKSite& vk);

// The origin the web process reports is believed only when it is the origin
// of the address the view itself has committed: a VK frame inside a foreign
// page, or a web process that lies about its sender, is refused.
bool SameOrigin(const std::string& origin, const std::string& viewUrl);

// The page messages that drive native features ("zrvpc_", "zrvsl_", "mp3_")
// are acted on only from the VK site, in a view showing the VK site, and
// within the size limits of page messages.
bool MayDriveNative(const TProcessMessage& msg, const std::string& viewUrl, const TVKSite& vk);

} // namespace zrv
