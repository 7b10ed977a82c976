// Fuzzes the check of the background address a VK page asks for, which ends
// up inside the style sheet of every VK page.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/vk_style.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    if (!zrv::TZrvStyleSheet::IsSafeBackgroundUrl(url)) return 0;
    // What is accepted cannot leave the quoted url("...") it is put in.
    for (char c : url)
        if (c == '"' || c == '\'' || c == '\\' || c == '\n' || c == '\r' || c == '\f' ||
            c == '\0' || c == ')' || c == '(')
            __builtin_trap();
    // Only web addresses with a host, whatever the case of the scheme.
    if (g_ascii_strncasecmp(url.c_str(), "http://", 7) != 0 &&
        g_ascii_strncasecmp(url.c_str(), "https://", 8) != 0)
        __builtin_trap();
    return 0;
}
