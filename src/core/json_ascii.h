// Writing JSON text in the pure-ASCII form the store files use, fast enough for lists of thousands.
#pragma once

#include <string>
#include <string_view>

namespace zrv {

// Rewrites every non-ASCII character (and DEL) of a JSON text, which can only
// stand inside strings, as \u escapes of its UTF-16 code units: lower-case
// hex, surrogate pairs above U+FFFF. Bytes that do not decode as UTF-8 become
// \ufffd, one for each maximal ill-formed subsequence, exactly as nlohmann's
// ASCII dump with the replacing error handler writes them.
std::string EscapeNonAscii(std::string_view utf8json);

// Appends `s` as a quoted JSON string in that same form, so a store can write
// its file without building a document first.
void AppendJsonString(std::string& out, std::string_view s);

} // namespace zrv
