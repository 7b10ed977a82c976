// Ed25519 signatures of update archives, on OpenSSL's EVP interface.
#include "update/update_signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>

namespace zrv {

namespace {

// Each deleter lets a unique_ptr free its OpenSSL object, so every early return below releases
// what was already made.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Raw Ed25519 sizes: a 32-byte public key and a 64-byte signature, written as 64 and 128 hex
// digits.
const size_t kKeySize = 32;
const size_t kSigSize = 64;

// Each byte becomes two lower-case digits, high nibble first: 0xA5 gives "a5".
std::string ToHex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Accepts either case and gives -1 for any other character, which FromHex treats as malformed.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Exactly `size` bytes from 2*size hex digits, or false.
bool FromHex(const std::string& hex, size_t size, unsigned char* out) {
    // Checking the length first lets the loop read hex[2*i+1] without running past the end.
    if (hex.size() != size * 2) return false;
    for (size_t i = 0; i < size; ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        // "7F" gives 7*16+15 = 127.
        out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

} // namespace

TUpdateKeyPair GenerateUpdateKey() {
    EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    // Any failure of the crypto library gives the pair with both strings empty.
    if (!raw) return {};
    Pkey key(raw);
    unsigned char pub[kKeySize];
    size_t pubLen = sizeof pub;
    // The call reports the length it actually wrote, so anything other than 32 bytes is refused.
    if (EVP_PKEY_get_raw_public_key(key.get(), pub, &pubLen) != 1 || pubLen != kKeySize) return {};
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char* data = nullptr;
    // The data points into the BIO's own buffer; it is copied into the string before the BIO is
    // freed on return.
    long len = BIO_get_mem_data(bio.get(), &data);
    if (len <= 0 || !data) return {};
    return {std::string(data, static_cast<size_t>(len)), ToHex(pub, pubLen)};
}

std::string SignUpdate(const std::string& privatePem, const std::string& data) {
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
    if (!bio) return {};
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // A readable key of another type is refused too, so only Ed25519 private keys sign.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return {};
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned char sig[kSigSize];
    size_t sigLen = sizeof sig;
    // Ed25519 takes no digest, so the digest type is null and the whole message is signed in one
    // EVP_DigestSign call.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &sigLen, reinterpret_cast<const unsigned char*>(data.data()),
                       data.size()) != 1 ||
        sigLen != kSigSize)
        return {};
    return ToHex(sig, sigLen);
}

bool VerifyUpdate(const std::string& publicHex, const std::string& data,
                  const std::string& signatureHex) {
    unsigned char pub[kKeySize], sig[kSigSize];
    // Malformed hex of either input fails before any OpenSSL object is made.
    if (!FromHex(publicHex, kKeySize, pub) || !FromHex(signatureHex, kSigSize, sig)) return false;
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, pub, kKeySize));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only a return of 1 means valid; 0 and negative error codes both give false.
    return EVP_DigestVerify(ctx.get(), sig, kSigSize,
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

bool VerifyUpdateFile(const std::string& publicHex, const std::string& path,
                      const std::string& signatureHex, size_t maxSize) {
    // Ed25519 signs the message as a whole, so the archive is read into memory.
    std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path.c_str(), "rbe"), fclose);
    if (!f) return false;
    std::string data;
    char buf[65536];
    size_t n;
    // The size is checked before appending, so a file of exactly maxSize bytes is read in full and
    // one more byte refuses it.
    while ((n = fread(buf, 1, sizeof buf, f.get())) > 0) {
        if (data.size() + n > maxSize) return false;
        data.append(buf, n);
    }
    // fread also returns 0 on a read error, so ferror tells a truncated read from the end of the
    // file.
    if (ferror(f.get())) return false;
    return VerifyUpdate(publicHex, data, signatureHex);
}

} // namespace zrv
