// Fuzzes the download names taken from addresses and pages: the result must
// always be one path component inside the download folder.
#include <cstddef>
#include <cstdint>
#include <string>

#include "downloads/download_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string decoded = zrv::DecodeHTMLEntities(text);
    if (decoded.size() > text.size()) __builtin_trap(); // entities only ever shrink
    for (const std::string& s : {text, decoded, zrv::FileNameFromURL(text)}) {
        std::string safe = zrv::SafePathComponent(s);
        if (safe.empty() || safe == "." || safe == ".." ||
            safe.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
            __builtin_trap();
        if (zrv::CleanFileName(s).size() != s.size()) __builtin_trap();
    }
    (void)zrv::FileExtension(decoded);
    return 0;
}
