// Writing JSON text in the pure-ASCII form the store files use, fast enough for lists of thousands.
#include "core/json_ascii.h"

#include <cstdint>

namespace zrv {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnit(std::string& out, uint32_t u) {
    char buf[6] = {'\\',        'u', kHex[(u >> 12) & 15], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15],
                   kHex[u & 15]};
    out.append(buf, 6);
}

// Decodes the UTF-8 sequence at s[i] (a byte >= 0x80). Returns the number of
// bytes consumed: the whole sequence with `ok` set, or the maximal ill-formed
// prefix (at least one byte) with `ok` cleared, so that the caller writes one
// replacement character for it and goes on with the byte that broke it.
size_t Decode(std::string_view s, size_t i, uint32_t& cp, bool& ok) {
    const auto c = static_cast<unsigned char>(s[i]);
    ok = false;
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0; // no overlong forms
        if (c == 0xED) hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F; // nothing past U+10FFFF
    } else {
        return 1;
    }
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return k;
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return k;
        cp = (cp << 6) | (b & 0x3F);
    }
    ok = true;
    return len;
}

// Appends the escapes of the non-ASCII sequence at s[i]; returns the bytes used.
size_t AppendNonAscii(std::string& out, std::string_view s, size_t i) {
    uint32_t cp = 0;
    bool ok = false;
    size_t len = Decode(s, i, cp, ok);
    if (!ok) {
        AppendUnit(out, 0xFFFD);
    } else if (cp >= 0x10000) {
        cp -= 0x10000;
        AppendUnit(out, 0xD800 + (cp >> 10));
        AppendUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
        AppendUnit(out, cp);
    }
    return len;
}

} // namespace

std::string EscapeNonAscii(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        // Store files are mostly ASCII: copy runs of plain bytes in one go.
        size_t run = i;
        while (run < n && static_cast<unsigned char>(s[run]) < 0x7F)
            ++run;
        out.append(s, i, run - i);
        i = run;
        if (i >= n) break;
        if (s[i] == 0x7F) { // DEL is escaped too, as nlohmann's ASCII mode does
            AppendUnit(out, 0x7F);
            ++i;
            continue;
        }
        i += AppendNonAscii(out, s, i);
    }
    return out;
}

void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        size_t run = i;
        while (run < n) {
            const auto c = static_cast<unsigned char>(s[run]);
            if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
            ++run;
        }
        out.append(s, i, run - i);
        i = run;
        if (i >= n) break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            i += AppendNonAscii(out, s, i);
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            AppendUnit(out, c);
            break; // other control characters and DEL
        }
        ++i;
    }
    out += '"';
}

} // namespace zrv
