// Fuzzes the lenient JSON reader and the ASCII writer that every store file goes through.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/json_file.h"
#include "core/json_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto v = zrv::ParseJsonLenient(text);
    if (!v) return 0;
    std::string out = zrv::DumpJsonAscii(*v);
    for (unsigned char c : out)
        if (c >= 0x80) __builtin_trap(); // the writer must stay pure ASCII
    auto again = zrv::ParseJsonLenient(out);
    if (!again) __builtin_trap(); // and its output must read back
    (void)zrv::JsonFind(*again, "a.b.c");
    return 0;
}
