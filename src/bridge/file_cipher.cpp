// The XOR cipher of the shipped data files.
#include "bridge/file_cipher.h"

#include <glib.h>

#include <stdexcept>

#include "core/charset.h"

namespace zrv {

void CipherBytes(std::string& data, std::string_view password) {
    if (password.empty()) return;
    const size_t len = password.size();
    for (size_t i = 0; i < data.size(); ++i) {
        // The position counts over the whole file, wrapped to a byte in the sum.
        auto k = static_cast<unsigned char>(static_cast<unsigned char>(password[i % len]) + i);
        data[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^ k);
    }
}

std::string DecryptFile(const std::string& path, std::string_view password) {
    gchar* contents = nullptr;
    gsize length = 0;
    GError* err = nullptr;
    // Unlike an ifstream, this reports a read error (a folder, an I/O fault)
    // instead of handing back a short or empty text.
    if (!g_file_get_contents(path.c_str(), &contents, &length, &err)) {
        std::string msg = err ? err->message : "cannot read " + path;
        if (err) g_error_free(err);
        throw std::runtime_error(msg);
    }
    std::string data(contents, length);
    g_free(contents);
    CipherBytes(data, password);
    return data;
}

std::string EncryptDataText(const std::string& utf8, std::string_view password) {
    std::string bytes;
    if (!utf8.empty()) {
        gsize written = 0;
        GError* err = nullptr;
        gchar* out = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), kAnsiCharset, "UTF-8",
                               nullptr, &written, &err);
        if (!out) {
            std::string msg = err ? err->message : "cannot convert";
            if (err) g_error_free(err);
            throw std::runtime_error(msg);
        }
        bytes.assign(out, written);
        g_free(out);
    }
    CipherBytes(bytes, password);
    return bytes;
}

} // namespace zrv
