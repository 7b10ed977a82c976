// Fuzzes the reader of a 206 answer's Content-Range header.
#include <cstddef>
#include <cstdint>
#include <string>

#include "downloads/multipart_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    int64_t first = 0, last = 0, total = 0;
    // An accepted range satisfies 0 <= first <= last, and total is either -1 or greater than last,
    // as 100 is for a last of 99.
    if (zrv::ParseContentRange(text, first, last, total)) {
        if (first < 0 || last < first || (total != -1 && total <= last)) __builtin_trap();
    }
    return 0;
}
