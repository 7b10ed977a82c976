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
// cannot be opened or read.
std::string DecryptFile(const std::string& path, std::string_view password);

} // namespace zrv
