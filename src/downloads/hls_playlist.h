// Reading HLS playlists (master and media) for the download of a streamed track.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zrv {

// True when the text is an HLS playlist: its first line is "#EXTM3U"
// (a UTF-8 byte-order mark before it is allowed). Every playlist begins so,
// whatever content type it is served with, so the text alone decides.
bool LooksLikeHlsPlaylist(const char* data, size_t len);

struct THlsKey {
    std::string method = "NONE"; // "NONE", "AES-128" or whatever the playlist names
    std::string uri;             // absolute
    bool hasIv = false;
    std::array<uint8_t, 16> iv{};
};

struct THlsSegment {
    std::string uri; // absolute
    double duration = 0;
    uint64_t sequence = 0; // media sequence number; the IV when the key names none
    THlsKey key;
};

// One stream of a master playlist: a variant (EXT-X-STREAM-INF) or an audio
// rendition (EXT-X-MEDIA TYPE=AUDIO).
struct THlsVariant {
    std::string uri; // absolute
    int64_t bandwidth = 0;
    std::string audioGroup; // AUDIO= of a variant, GROUP-ID of a rendition
    bool isDefault = false;
};

struct THlsPlaylist {
    bool master = false;
    bool ended = false; // #EXT-X-ENDLIST: the list is complete (not live)
    uint64_t mediaSequence = 0;
    std::vector<THlsSegment> segments;
    std::vector<THlsVariant> variants;
    std::vector<THlsVariant> audio; // audio renditions with their own playlist
    // A feature the downloader cannot honour (byte ranges, fMP4 init
    // sections); empty when there is none.
    std::string unsupported;

    // The media playlist a master playlist leads to for the sound: the
    // default audio rendition of the best variant's group, else the best
    // variant itself. Empty when there is none.
    std::string AudioPlaylistUri() const;
    double TotalDuration() const;
};

// Parses a playlist fetched from `baseUrl` (relative addresses are resolved
// against it). False with `error` set when the text is no HLS playlist.
bool ParseHlsPlaylist(const std::string& text, const std::string& baseUrl, THlsPlaylist& out,
                      std::string& error);

} // namespace zrv
