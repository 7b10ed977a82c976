// Lenient JSON reading and the compact pure-ASCII form every store file is written in.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zrv {

using Json = nlohmann::json;

// Parses JSON text leniently: comments ("//" and "/* */") and trailing commas
// before "}" or "]" are accepted. Nothing when the text is not JSON.
std::optional<Json> ParseJsonLenient(const std::string& text);

// Compact text, no indentation, ASCII only: every other character is written
// as \u escapes of its UTF-16 code units (surrogate pairs above U+FFFF).
// Invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string DumpJsonAscii(const Json& value);

enum class JsonLoad { Missing, Ok, Broken };

struct JsonFileResult {
    JsonLoad status = JsonLoad::Missing;
    Json value; // the parsed document when status is Ok
};

// Reads and parses a JSON file. A file that exists but cannot be parsed is
// renamed to "<path>.bad" when `setAsideBroken` is set, so the user's data is
// kept when the program later writes a fresh file in its place.
JsonFileResult ReadJsonFile(const std::string& path, bool setAsideBroken = true);

// Renames a file the program cannot use to "<path>.bad"; when that exists
// already, to "<path>.bad-<local time>" instead, keeping the newest
// kSetAsideKept of those. No broken copy replaces another.
void SetAsideFile(const std::string& path);
inline constexpr size_t kSetAsideKept = 3;

// Writes the compact ASCII form through a temporary file and a rename.
bool WriteJsonFile(const std::string& path, const Json& value);

} // namespace zrv
