// The one test-only switch: tests that serve fakes of VK and of the product site over plain http.
#pragma once

namespace zrv {

// The environment variable; "1" turns the switch on for the whole run.
inline constexpr const char* kPlainHttpTestEnv = "ZORVI_TEST_PLAIN_HTTP";

// True when the run was started with ZORVI_TEST_PLAIN_HTTP=1: the VK site
// and the product site are then asked over http, and VK pages on http (port
// 80) drive native features like https ones. Read once, at the first call.
// Nothing a page or a setting can reach changes it.
bool PlainHttpTestSites();

} // namespace zrv
