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
    for (const auto& t : parser.MusicSearchResult)
        if (!g_utf8_validate(t.Title.data(), gssize(t.Title.size()), nullptr) ||
            !g_utf8_validate(t.Artist.data(), gssize(t.Artist.size()), nullptr))
            __builtin_trap(); // decoding valid text must give valid text
    (void)zrv::VKDecode(text);
    return 0;
}
