// The XOR cipher that protects the shipped page scripts and the VK style template.
#pragma once

#include <string>
#include <string_view>

namespace zrv {

// Password shared by every encrypted data file.
inline constexpr std::string_view kCipherPassword = "Kqtrzm857";

// Applies the key stream in place: byte i is XOR-ed with (P[i mod L] + i) mod 256.
// The operation is its own inverse. An empty password leaves the data as it is.
void CipherBytes(std::string& data, std::string_view password);

// Reads a whole file and deciphers it; throws std::runtime_error when the file
// cannot be opened or read (a folder in its place counts as unreadable).
std::string DecryptFile(const std::string& path, std::string_view password);

// The bytes of a shipped data file made from UTF-8 source text: the text in
// the ANSI code page the program reads these files with, then enciphered.
// Throws std::runtime_error for text that code page cannot hold, so a source
// file never ships with characters silently replaced.
std::string EncryptDataText(const std::string& utf8, std::string_view password);

} // namespace zrv
