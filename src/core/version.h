// The program version and its texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zrv {

using TZrvVersion = std::array<int32_t, 3>; // major, minor, patch

inline constexpr TZrvVersion kZrvVersion = {2, 1, 0};

// "2.1.0"
std::string VersionToString(const TZrvVersion& v);
// "2.1Beta", or "2.1Beta Patch 3" when the patch number is above 0.
std::string VersionCaption(const TZrvVersion& v);
// -1 when a is older than b, 1 when newer, 0 when equal (numbers, not text).
int CompareVersion(const TZrvVersion& a, const TZrvVersion& b);

} // namespace zrv
