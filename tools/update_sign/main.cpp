// Release tool: makes the update-signing key pair and signs update archives with it.
//   zorvi-sign keygen <private.pem>        writes a new private key, prints the public key
//   zorvi-sign sign <private.pem> <file>   prints the file's signature for the update description
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "update/update_signature.h"

namespace {

bool ReadAll(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Usage() {
    std::fputs("usage: zorvi-sign keygen <private.pem>\n"
               "       zorvi-sign sign <private.pem> <archive>\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string cmd = argv[1], keyPath = argv[2];
    if (cmd == "keygen" && argc == 3) {
        zrv::TUpdateKeyPair pair = zrv::GenerateUpdateKey();
        if (pair.privatePem.empty()) {
            std::fputs("zorvi-sign: cannot make a key\n", stderr);
            return 1;
        }
        // Nobody else may read the private key; an existing one is never overwritten.
        FILE* f = nullptr;
        mode_t old = umask(077);
        f = std::fopen(keyPath.c_str(), "wx");
        umask(old);
        if (!f ||
            std::fwrite(pair.privatePem.data(), 1, pair.privatePem.size(), f) !=
                pair.privatePem.size() ||
            std::fclose(f) != 0) {
            std::fprintf(stderr, "zorvi-sign: cannot write %s\n", keyPath.c_str());
            return 1;
        }
        std::printf("%s\n", pair.publicHex.c_str());
        return 0;
    }
    if (cmd == "sign" && argc == 4) {
        std::string pem, data;
        if (!ReadAll(keyPath, pem) || !ReadAll(argv[3], data)) {
            std::fputs("zorvi-sign: cannot read the key or the archive\n", stderr);
            return 1;
        }
        std::string sig = zrv::SignUpdate(pem, data);
        if (sig.empty()) {
            std::fprintf(stderr, "zorvi-sign: %s is no Ed25519 private key\n", keyPath.c_str());
            return 1;
        }
        std::printf("%s\n", sig.c_str());
        return 0;
    }
    return Usage();
}
