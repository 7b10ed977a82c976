// The XOR cipher of the shipped data files.
#include "bridge/file_cipher.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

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
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    CipherBytes(data, password);
    return data;
}

} // namespace zrv
