// Ed25519 signatures of update archives: key pairs, signing (for the release tool) and checking.
#pragma once

#include <string>

namespace zrv {

// An Ed25519 key pair: the private key as PEM (PKCS#8) text, the public key
// as 64 hex digits (its 32 raw bytes).
struct TUpdateKeyPair {
    std::string privatePem;
    std::string publicHex;
};

// A fresh random key pair; both empty when the crypto library fails.
TUpdateKeyPair GenerateUpdateKey();

// The detached signature of `data` as 128 lower-case hex digits; empty when
// `privatePem` is not an Ed25519 private key.
std::string SignUpdate(const std::string& privatePem, const std::string& data);

// True only when `signatureHex` (128 hex digits, either case) is a valid
// signature of `data` under `publicHex` (64 hex digits). Anything malformed
// is simply not valid.
bool VerifyUpdate(const std::string& publicHex, const std::string& data,
                  const std::string& signatureHex);

// VerifyUpdate over a whole file, read up to `maxSize` bytes (a bigger file
// is refused).
bool VerifyUpdateFile(const std::string& publicHex, const std::string& path,
                      const std::string& signatureHex, size_t maxSize = 512u << 20);

} // namespace zrv
