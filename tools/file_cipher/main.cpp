// Encrypts (or decrypts: the cipher is its own inverse) one data file at build time.
#include <cstdio>
#include <exception>
#include <fstream>

#include "bridge/file_cipher.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zrv_file_cipher <input> <output>\n");
        return 2;
    }
    try {
        std::string bytes = zrv::DecryptFile(argv[1], zrv::kCipherPassword);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write output");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zrv_file_cipher: %s\n", e.what());
        return 1;
    }
    return 0;
}
