// Encrypts a data file at build time (UTF-8 source text to the shipped form), or shows one
// decrypted.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bridge/file_cipher.h"
#include "core/charset.h"

namespace {

// Reads the whole file as raw bytes. Reaching the end only sets eof, so only a real read error
// (bad) throws.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // Closes first, then checks the stream, so an error while flushing on close is also caught.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::remove(path.c_str()); // never leave half a file for the build to pick up
        throw std::runtime_error("cannot write " + path);
    }
}

// Returns exit code 2, which keeps usage mistakes apart from failures while working, which return
// 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: zrv_file_cipher [--raw | --decrypt] <input> <output>\n"
                 "  (default) UTF-8 text -> windows-1251 -> enciphered\n"
                 "  --raw     bytes enciphered as they are (the cipher is its own inverse)\n"
                 "  --decrypt enciphered file -> deciphered -> UTF-8 text\n");
    return 2;
}

} // namespace

// With four arguments the first one is the mode flag, so "--raw in out" gives first = 2 and input
// = argv[2]. With three arguments the default mode encrypts text.
int main(int argc, char** argv) {
    std::string mode;
    int first = 1;
    if (argc == 4) {
        mode = argv[1];
        first = 2;
        if (mode != "--raw" && mode != "--decrypt") return Usage();
    } else if (argc != 3) {
        return Usage();
    }
    const std::string input = argv[first], output = argv[first + 1];
    try {
        std::string bytes;
        if (mode == "--decrypt") {
            // Deciphers, then converts the windows-1251 bytes back to UTF-8 for reading.
            bytes = zrv::AnsiToUtf8(zrv::DecryptFile(input, zrv::kCipherPassword));
        } else if (mode == "--raw") {
            // Because the cipher is its own inverse, DecryptFile also serves to encipher the bytes
            // unchanged.
            bytes = zrv::DecryptFile(input, zrv::kCipherPassword);
        } else {
            std::string text = ReadAll(input);
            // Refuses anything that is not UTF-8 before the windows-1251 conversion and
            // encryption.
            if (!zrv::IsValidUtf8(text)) throw std::runtime_error(input + " is not UTF-8 text");
            bytes = zrv::EncryptDataText(text, zrv::kCipherPassword);
        }
        // Writes only after the whole conversion has succeeded; any exception skips the write, so
        // the output is not touched.
        WriteAll(output, bytes);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zrv_file_cipher: %s: %s\n", input.c_str(), e.what());
        return 1;
    }
    return 0;
}
