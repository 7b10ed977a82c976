// Character-set conversion. windows-1251 stands wherever the original program
// used the system's ANSI code page; it is named here and nowhere else.
#pragma once

#include <string>

namespace zrv {

inline constexpr const char* kAnsiCharset = "WINDOWS-1251";

// Bytes in the ANSI code page to UTF-8 (every byte maps to one character).
std::string AnsiToUtf8(const std::string& bytes);
// UTF-8 to the ANSI code page; characters it cannot hold become "?".
std::string Utf8ToAnsi(const std::string& text);
// Bytes in a named character set to UTF-8; invalid input gives the empty text.
std::string CharsetToUtf8(const std::string& bytes, const std::string& charset);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(const std::string& bytes);

} // namespace zrv
