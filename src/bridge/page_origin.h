// Who may drive the program: the origin checks applied to page messages.
#pragma once

#include <string>

#include "bridge/process_message.h"

namespace zrv {

// The origin is on the VK site: http or https and exactly the VK host (any
// port). Frames of other sites, sub-frames of other sites inside a VK page
// and pages without an origin are refused.
bool IsVKOrigin(const std::string& origin, const std::string& vkHost);

// The page messages that drive native features ("zrvpc_", "zrvsl_", "mp3_")
// are acted on only from the VK site.
bool MayDriveNative(const TProcessMessage& msg, const std::string& vkHost);

} // namespace zrv
