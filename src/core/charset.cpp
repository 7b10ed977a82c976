// Character-set conversion through GLib's iconv wrapper.
#include "core/charset.h"

#include <glib.h>

namespace zrv {

namespace {

// Converts with one GLib call, using g_convert_with_fallback when `fallback` is given so that it
// writes that text in place of any character the target cannot hold. Any failure, such as bad
// input or an unknown charset name, frees the error and gives the empty text with nothing logged.
// Empty input returns at once without calling GLib.
std::string Convert(const std::string& bytes, const char* to, const char* from,
                    const char* fallback) {
    if (bytes.empty()) return "";
    gsize written = 0;
    GError* err = nullptr;
    gchar* out = fallback ? g_convert_with_fallback(bytes.data(), static_cast<gssize>(bytes.size()),
                                                    to, from, fallback, nullptr, &written, &err)
                          : g_convert(bytes.data(), static_cast<gssize>(bytes.size()), to, from,
                                      nullptr, &written, &err);
    if (!out) {
        if (err) g_error_free(err);
        return "";
    }
    // The length comes from `written` rather than from the terminating NUL, so a NUL byte inside
    // the converted text is kept.
    std::string result(out, written);
    g_free(out);
    return result;
}

} // namespace

std::string AnsiToUtf8(const std::string& bytes) {
    // 0x98 is the one unassigned byte of windows-1251; iconv refuses it, so it
    // is mapped to U+FFFD by hand instead of losing the whole text.
    if (bytes.find('\x98') == std::string::npos)
        return Convert(bytes, "UTF-8", kAnsiCharset, nullptr);
    // Converts the text piece by piece between the 0x98 bytes. For "a\x98b", "a" is converted, the
    // three UTF-8 bytes of U+FFFD are appended, `start` moves to 2, and "b" is converted.
    // Back-to-back 0x98 bytes give empty pieces, which Convert passes straight through.
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t p = bytes.find('\x98', start);
        out += Convert(bytes.substr(start, p == std::string::npos ? std::string::npos : p - start),
                       "UTF-8", kAnsiCharset, nullptr);
        if (p == std::string::npos) break;
        out += "\xEF\xBF\xBD";
        start = p + 1;
    }
    return out;
}

std::string Utf8ToAnsi(const std::string& text) {
    return Convert(text, kAnsiCharset, "UTF-8", "?");
}

std::string CharsetToUtf8(const std::string& bytes, const std::string& charset) {
    // Charset names are compared ignoring ASCII case. UTF-8 input is only validated, never
    // converted, so a single bad sequence empties the whole text.
    if (g_ascii_strcasecmp(charset.c_str(), "utf-8") == 0 ||
        g_ascii_strcasecmp(charset.c_str(), "utf8") == 0)
        return IsValidUtf8(bytes) ? bytes : "";
    // Both names of windows-1251 go through AnsiToUtf8 so that the 0x98 handling applies; any
    // other name is passed to iconv exactly as written.
    if (g_ascii_strcasecmp(charset.c_str(), kAnsiCharset) == 0 ||
        g_ascii_strcasecmp(charset.c_str(), "cp1251") == 0)
        return AnsiToUtf8(bytes);
    return Convert(bytes, "UTF-8", charset.c_str(), nullptr);
}

bool IsValidUtf8(const std::string& bytes) {
    // An empty string is valid. A NUL byte within the given length makes validation fail.
    return g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
}

} // namespace zrv
