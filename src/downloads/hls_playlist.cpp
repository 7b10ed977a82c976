// Line-by-line reader of HLS playlists.
#include "downloads/hls_playlist.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>

namespace zrv {

namespace {

bool StartsWith(const std::string& s, const char* prefix) {
    // rfind starting at position 0 can only match at index 0, so this tests the prefix without
    // scanning the string.
    return s.rfind(prefix, 0) == 0;
}

// "A=1,B="x,y",C=z" -> {A:1, B:x,y, C:z}. Unquoted values end at a comma.
std::map<std::string, std::string> Attributes(const std::string& s) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        // Separators between attributes are skipped. A name repeated in one line keeps its last
        // value.
        while (i < s.size() && (s[i] == ' ' || s[i] == ',' || s[i] == '\t'))
            ++i;
        size_t eq = s.find('=', i);
        // Text with no '=' left ends the parse; trailing words are dropped.
        if (eq == std::string::npos) break;
        std::string name = s.substr(i, eq - i);
        i = eq + 1;
        std::string value;
        if (i < s.size() && s[i] == '"') {
            size_t close = s.find('"', i + 1);
            // An unclosed quote takes the rest of the line as the value.
            if (close == std::string::npos) close = s.size();
            value = s.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            size_t comma = s.find(',', i);
            if (comma == std::string::npos) comma = s.size();
            value = s.substr(i, comma - i);
            i = comma;
        }
        out[name] = value;
    }
    return out;
}

// "0x" followed by up to 32 hex digits, right-aligned in 16 bytes.
bool ParseIv(const std::string& s, std::array<uint8_t, 16>& iv) {
    // Example: "0x1" is padded on the left to 32 digits and sets only iv[15] = 0x01. "0x" alone,
    // more than 32 digits or any non-hex digit fails.
    if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    std::string hex = s.substr(2);
    if (hex.size() > 32) return false;
    hex.insert(0, 32 - hex.size(), '0');
    for (size_t i = 0; i < 16; ++i) {
        int hi = g_ascii_xdigit_value(hex[2 * i]), lo = g_ascii_xdigit_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        iv[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

std::string Resolve(const std::string& base, const std::string& ref) {
    GError* err = nullptr;
    // An empty base is passed as null, so only an absolute ref resolves. On any error the ref is
    // returned unchanged.
    char* abs = g_uri_resolve_relative(base.empty() ? nullptr : base.c_str(), ref.c_str(),
                                       G_URI_FLAGS_ENCODED, &err);
    if (!abs) {
        g_clear_error(&err);
        return ref;
    }
    std::string out = abs;
    g_free(abs);
    return out;
}

int64_t ToInt(const std::string& s) {
    // Base 10; text with no leading digits gives 0, so a missing BANDWIDTH reads as 0.
    return std::strtoll(s.c_str(), nullptr, 10);
}

} // namespace

bool LooksLikeHlsPlaylist(const char* data, size_t len) {
    std::string_view s(data, len);
    // A leading UTF-8 byte order mark is skipped before the header is checked.
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    if (s.substr(0, 7) != "#EXTM3U") return false;
    // The tag is the whole line ("#EXTM3U8" would be something else).
    return s.size() == 7 || s[7] == '\r' || s[7] == '\n' || s[7] == ' ' || s[7] == '\t';
}

bool ParseHlsPlaylist(const std::string& text, const std::string& baseUrl, THlsPlaylist& out,
                      std::string& error) {
    // The only failure is a missing header. Any other problem is recorded in out.unsupported, for
    // HlsMediaRefusal to report.
    out = THlsPlaylist();
    if (!LooksLikeHlsPlaylist(text.data(), text.size())) {
        error = "not an HLS playlist";
        return false;
    }
    THlsKey key;
    double pendingDuration = 0;
    bool pendingStream = false;
    THlsVariant pendingVariant;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        // Trailing CR, spaces and tabs are trimmed, so CRLF files read the same.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty()) continue;
        if (line[0] != '#') {
            std::string uri = Resolve(baseUrl, line);
            if (pendingStream) {
                pendingVariant.uri = uri;
                out.variants.push_back(pendingVariant);
                pendingStream = false;
            } else {
                THlsSegment seg;
                seg.uri = uri;
                seg.duration = pendingDuration;
                // Example: after EXT-X-MEDIA-SEQUENCE:100 the third segment gets sequence 102.
                seg.sequence = out.mediaSequence + out.segments.size();
                // The current key applies to each later segment until the next EXT-X-KEY.
                seg.key = key;
                out.segments.push_back(std::move(seg));
            }
            // Reset after every address, so a segment with no EXTINF before it gets duration 0.
            pendingDuration = 0;
            continue;
        }
        if (StartsWith(line, "#EXTINF:")) {
            pendingDuration = g_ascii_strtod(line.c_str() + 8, nullptr);
        } else if (StartsWith(line, "#EXT-X-MEDIA-SEQUENCE:")) {
            int64_t v = ToInt(line.substr(22));
            // Numbers are counted from here on: the tag belongs before the first segment.
            if (out.segments.empty() && v >= 0) out.mediaSequence = static_cast<uint64_t>(v);
        } else if (StartsWith(line, "#EXT-X-ENDLIST")) {
            out.ended = true;
        } else if (StartsWith(line, "#EXT-X-KEY:")) {
            auto a = Attributes(line.substr(11));
            // A new key replaces the old one whole, so an IV never carries over to a key that
            // names none.
            key = THlsKey();
            key.method = a.count("METHOD") ? a["METHOD"] : "";
            if (a.count("URI")) key.uri = Resolve(baseUrl, a["URI"]);
            if (a.count("IV")) {
                key.hasIv = ParseIv(a["IV"], key.iv);
                // A malformed IV would decrypt to noise; say so instead.
                if (!key.hasIv) out.unsupported = "IV " + a["IV"];
            }
        } else if (StartsWith(line, "#EXT-X-STREAM-INF:")) {
            auto a = Attributes(line.substr(18));
            // Either master tag marks the list as master, even if it also lists segments; the
            // following address line becomes a variant.
            out.master = true;
            pendingStream = true;
            pendingVariant = THlsVariant();
            pendingVariant.bandwidth = ToInt(a["BANDWIDTH"]);
            pendingVariant.audioGroup = a["AUDIO"];
        } else if (StartsWith(line, "#EXT-X-MEDIA:")) {
            auto a = Attributes(line.substr(13));
            out.master = true;
            // Audio renditions with no URI are skipped.
            if (a["TYPE"] == "AUDIO" && !a["URI"].empty()) {
                THlsVariant r;
                r.uri = Resolve(baseUrl, a["URI"]);
                r.audioGroup = a["GROUP-ID"];
                r.isDefault = a["DEFAULT"] == "YES";
                out.audio.push_back(r);
            }
        } else if (StartsWith(line, "#EXT-X-BYTERANGE")) {
            out.unsupported = "EXT-X-BYTERANGE";
        } else if (StartsWith(line, "#EXT-X-MAP")) {
            out.unsupported = "EXT-X-MAP";
        }
    }
    return true;
}

std::string THlsPlaylist::AudioPlaylistUri() const {
    // The highest bandwidth wins; the strict > keeps the first on ties.
    const THlsVariant* best = nullptr;
    for (const auto& v : variants)
        if (!best || v.bandwidth > best->bandwidth) best = &v;
    const THlsVariant* rendition = nullptr;
    for (const auto& r : audio) {
        // When the chosen variant names an audio group, only renditions of that group count; the
        // first DEFAULT=YES one beats the first listed.
        if (best && !best->audioGroup.empty() && r.audioGroup != best->audioGroup) continue;
        if (!rendition || (r.isDefault && !rendition->isDefault)) rendition = &r;
    }
    // A separate audio rendition is preferred over the variant's own address; neither gives "".
    if (rendition) return rendition->uri;
    return best ? best->uri : "";
}

double THlsPlaylist::TotalDuration() const {
    double d = 0;
    // The sum of EXTINF values; contentLength uses it for its estimate.
    for (const auto& s : segments)
        d += s.duration;
    return d;
}

} // namespace zrv
