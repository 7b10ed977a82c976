// The messages of the bare peer the bench measures the page bridge against,
// shared by its web-process module and the benchmark.
#pragma once

namespace zrv::bench {

// Page to browser: zrv_bareSend(strings...) sends "zrv:bare" with the
// strings, zrv_bareAsk(url, callback) sends "zrv:bareAsk" with the url.
inline constexpr const char* kBareSendMsg = "zrv:bare";
inline constexpr const char* kBareAskMsg = "zrv:bareAsk";
// Browser to page: the answer "(ii)" to an ask, and a command string the
// module hands to the page's zrv_bareCommand(text).
inline constexpr const char* kBareReplyMsg = "zrv:bareReply";
inline constexpr const char* kBareCommandMsg = "zrv:bareCommand";

} // namespace zrv::bench
