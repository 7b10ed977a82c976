// Fuzzes the reader of a paused download's state file, and its round trip through the writer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "downloads/download_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto st = zrv::ParseDownloadState(text);
    if (!st) return 0;
    // What the reader accepts stays inside the file it describes.
    for (const auto& p : st->Parts)
        if (p.StartOffset < 0 || p.DataCount < 0 || p.StartOffset + p.DataCount > st->ContentLength)
            __builtin_trap();
    auto again = zrv::ParseDownloadState(zrv::FormatDownloadState(*st, text));
    if (!again || again->ContentLength != st->ContentLength || again->PartCount != st->PartCount ||
        again->received() != st->received())
        __builtin_trap();
    return 0;
}
