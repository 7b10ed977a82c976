// Dotted-path access into nested JSON objects ("MainWin.Width") with the
// lenient conversions the stores rely on.
#pragma once

#include <cstdint>
#include <string>

#include "core/json_file.h"

namespace zrv {

// The value at a dotted path, or nullptr when any member on the way is missing
// (or a member on the way is not an object).
const Json* JsonFind(const Json& root, const std::string& path);

// Sets the value at a dotted path, creating an empty object for every missing
// member on the way and replacing anything that is not an object.
void JsonSet(Json& root, const std::string& path, Json value);

// Integer view of any value: booleans give 0/1, fractional numbers are
// rounded half to even, a string holding a decimal integer gives it, anything
// else 0. Results outside 32 bits are clamped.
int32_t JsonAsInt(const Json& value);

// Text view of any value: strings as they are, numbers and booleans in their
// JSON spelling, null/objects/arrays empty.
std::string JsonAsString(const Json& value);

// Members of a JSON object read with defaults; absent or of another kind gives
// the default.
std::string JsonStr(const Json& obj, const char* key, const std::string& def = "");
int32_t JsonInt(const Json& obj, const char* key, int32_t def = 0);
bool JsonBool(const Json& obj, const char* key, bool def = false);

} // namespace zrv
