// Fuzzes the reading of an answer's header lines as a server sends them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/http_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    long status = 0;
    zrv::THttpHeaders headers;
    size_t pos = 0;
    // The text goes in one line at a time, each keeping its newline; if the text ends in a
    // newline, an empty last piece is fed too.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? nl : nl + 1 - pos);
        zrv::ReadHeaderLine(line, status, headers);
        // Whatever a line holds, the status stays within 0 to 999.
        if (status < 0 || status > 999) __builtin_trap();
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    for (const auto& [name, value] : headers) {
        if (name.find(':') != std::string::npos) __builtin_trap();
        if (name.size() + value.size() > size) __builtin_trap();
        const int64_t len = zrv::ParseContentLength(value);
        // -1 marks an unusable length; any length of 0 or more must come from a value that starts
        // with a digit.
        if (len < -1) __builtin_trap();
        if (len >= 0 && (value.empty() || value[0] < '0' || value[0] > '9')) __builtin_trap();
    }
    return 0;
}
