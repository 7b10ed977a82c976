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

// The VK site of a host as the program names it: "vk.com", or
// "127.0.0.1:8080" for a local test server. Pages on http are VK's only
// under the plain-http test switch (core/test_sites).
TVKSite VKSiteOf(const std::string& host);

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

// A frame of the VK site inside a page (a view) showing the VK site: the
// sender the browser asks of the messages that drive native features, and
// the frame the web process offers their page functions to.
bool VKFrameOfVKPage(const std::string& frameOrigin, const std::string& pageUrl, const TVKSite& vk);

// The page messages that drive native features ("zrvpc_", "zrvsl_", "mp3_")
// are acted on only from the VK site, in a view showing the VK site, and
// within the size limits of page messages.
bool MayDriveNative(const TProcessMessage& msg, const std::string& viewUrl, const TVKSite& vk);
// Why MayDriveNative refuses the message, in a few words; nullptr when it does not.
const char* NativeRefusal(const TProcessMessage& msg, const std::string& viewUrl,
                          const TVKSite& vk);

// One log line for a page message turned away: its name, its sender's
// origin and `why`.
void LogRefusedPageMessage(const TProcessMessage& msg, const char* why);

// The sites whose pages get page functions in the web process.
struct TPageSites {
    TVKSite vk;
    std::string fastDialUrl; // the fast-dial page's address (a file: address)
};

// The page functions of one frame's document: VK's ("zrvpc_", "zrvsl_",
// "ZRV_WebMp3Info") to VK frames of a VK page, the bookmark functions
// ("zrvbm_") to the fast-dial page, nothing to anything else. The browser
// checks every message again; a page that never sees a function cannot
// probe it either.
enum class EPageFunctions { None, VK, FastDial };
EPageFunctions PageFunctionsFor(const std::string& frameOrigin, const std::string& pageUrl,
                                const TPageSites& sites);

} // namespace zrv
