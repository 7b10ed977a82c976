// The program version and its texts.
#include "core/version.h"

namespace zrv {

std::string VersionToString(const TZrvVersion& v) {
    // Each part is written in decimal without padding, so {2,10,0} gives "2.10.0".
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
}

std::string VersionCaption(const TZrvVersion& v) {
    std::string s = std::to_string(v[0]) + "." + std::to_string(v[1]) + "Beta";
    if (v[2] > 0) s += " Patch " + std::to_string(v[2]);
    return s;
}

int CompareVersion(const TZrvVersion& a, const TZrvVersion& b) {
    // Major, then minor, then patch: the first part that differs decides, so {2,0,9} is older than
    // {2,1,0}.
    for (int i = 0; i < 3; ++i) {
        if (a[i] < b[i]) return -1;
        if (a[i] > b[i]) return 1;
    }
    return 0;
}

} // namespace zrv
