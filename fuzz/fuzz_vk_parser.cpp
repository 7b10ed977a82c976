// Fuzzes the VK audio search answer parser and its character-reference decoder.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/charset.h"
#include "music/vk_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static zrv::TVKParser parser("http://127.0.0.1:1", {});
    std::string text = zrv::AnsiToUtf8(std::string(reinterpret_cast<const char*>(data), size));
    parser.parseMusic(text);
    // Decoding valid text must give valid text. A NUL is a valid character
    // that GLib's check refuses, so it is left out of the check.
    auto valid = [](std::string s) {
        std::erase(s, '\0');
        return g_utf8_validate(s.data(), gssize(s.size()), nullptr);
    };
    for (const auto& t : parser.MusicSearchResult)
        if (!valid(t.Title) || !valid(t.Artist)) __builtin_trap();
    (void)zrv::VKDecode(text);
    return 0;
}
