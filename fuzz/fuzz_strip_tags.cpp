// Fuzzes the cutting of trailing APEv2, Lyrics3 and ID3v1 blocks off a
// downloaded file before it is tagged: it may only ever cut the file short.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "downloads/download_tagger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char tmpl[] = "/tmp/zrv-fuzz-strip-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        return std::string(tmpl);
    }();
    const std::string in(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(in.data(), static_cast<std::streamsize>(in.size()));
    }
    if (!zrv::StripTrailingTags(path)) __builtin_trap(); // a plain file can always be changed
    std::ifstream f(path, std::ios::binary);
    const std::string out((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (out.size() > in.size() || in.compare(0, out.size(), out) != 0) __builtin_trap();
    return 0;
}
