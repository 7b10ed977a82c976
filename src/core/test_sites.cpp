// The test-only switch for plain-http fakes of the outside sites.
#include "core/test_sites.h"

#include <cstdlib>
#include <cstring>

namespace zrv {

bool PlainHttpTestSites() {
    static const bool on = [] {
        const char* v = std::getenv(kPlainHttpTestEnv);
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

} // namespace zrv
