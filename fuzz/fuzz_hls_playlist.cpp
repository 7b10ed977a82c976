// Fuzzes the HLS playlist reader and the refusal rules on what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "downloads/hls_download.h"
#include "downloads/hls_playlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    zrv::THlsPlaylist p;
    std::string error;
    if (!zrv::ParseHlsPlaylist(text, "http://h.example/a/list.m3u8", p, error)) {
        if (zrv::LooksLikeHlsPlaylist(text.data(), text.size())) __builtin_trap();
        return 0;
    }
    for (size_t i = 0; i < p.segments.size(); ++i) {
        // Sequence numbers count up one per segment from the list's first.
        if (p.segments[i].sequence != p.mediaSequence + i) __builtin_trap();
        if (p.segments[i].uri.empty()) __builtin_trap();
    }
    (void)p.AudioPlaylistUri();
    (void)p.TotalDuration();
    std::string refusal = zrv::HlsMediaRefusal(p);
    if (refusal.empty() && (!p.ended || p.segments.empty())) __builtin_trap();
    return 0;
}
