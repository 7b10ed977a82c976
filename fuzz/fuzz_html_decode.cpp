// Fuzzes the HTML reference decoder with biography and track-title text from outside sites.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/html_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const zrv::THTMLDecode decoder;
    std::string in(reinterpret_cast<const char*>(data), size);
    std::string out = decoder.Convert(in);
    // Every reference is longer than what replaces it.
    if (out.size() > in.size()) __builtin_trap();
    if (out.size() < in.size() && in.find('&') == std::string::npos) __builtin_trap();
    bool valid = g_utf8_validate(in.data(), static_cast<gssize>(in.size()), nullptr);
    if (valid && !g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr))
        __builtin_trap();
    return 0;
}
