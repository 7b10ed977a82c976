// Building the VK style sheet's data URL from the template and the chosen background.
#include "bridge/vk_style.h"

#include <glib.h>

#include <exception>

#include "bridge/file_cipher.h"
#include "core/charset.h"
#include "core/log.h"

namespace zrv {

namespace {

constexpr const char* kPlaceholder = "[background]";
constexpr const char* kDataUrlHead = "data:text/css;charset=utf-8;base64,";

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    return s.size() >= n && g_ascii_strncasecmp(s.c_str(), prefix, n) == 0;
}

// One pass over the template: what is put in is never searched again.
std::string ReplaceOnce(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    size_t last = 0;
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, last)) {
        out.append(text, last, p - last);
        out += to;
        last = p + from.size();
    }
    out.append(text, last, std::string::npos);
    return out;
}

} // namespace

TZrvStyleSheet::TZrvStyleSheet(const std::string& dataDir) {
    try {
        styleTemplate = AnsiToUtf8(DecryptFile(dataDir + "/vkstyle.css", kCipherPassword));
    } catch (const std::exception& e) {
        // Without its template the program still runs; VK pages keep their own look.
        LogInfo(ELogDomain::Bridge, std::string("VK style template left out: ") + e.what());
    }
}

bool TZrvStyleSheet::IsSafeBackgroundUrl(const std::string& url) {
    size_t hostStart;
    if (StartsWithNoCase(url, "http://"))
        hostStart = 7;
    else if (StartsWithNoCase(url, "https://"))
        hostStart = 8;
    else
        return false;
    if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == '?' ||
        url[hostStart] == '#')
        return false;
    // Also refuses a NUL byte, which would end the checks below early.
    if (!g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr)) return false;
    // The address sits between quotes inside url(...): anything that ends the
    // string or the function, or escapes or breaks the line, could carry CSS.
    const char* end = url.data() + url.size();
    for (const char* p = url.data(); p < end; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (g_unichar_iscntrl(c) || c == 0x2028 || c == 0x2029) return false;
        switch (c) {
        case '\'':
        case '"':
        case '(':
        case ')':
        case '\\':
            return false;
        default:
            break;
        }
    }
    return true;
}

bool TZrvStyleSheet::setBackground(const std::string& url) {
    // A refused address changes nothing: the stored setting and the open VK
    // tabs still show the background chosen before, and so must the sheet.
    if (!url.empty() && !IsSafeBackgroundUrl(url)) return false;
    styleCode.clear();
    BackgroundUrl = url;
    return true;
}

const std::string& TZrvStyleSheet::getStyle() {
    if (styleCode.empty()) {
        std::string value =
            BackgroundUrl.empty()
                ? std::string("#fff")
                : "url('" + BackgroundUrl + "') no-repeat center center fixed !important";
        // The data URL declares UTF-8, so the text goes out as UTF-8; for the
        // ASCII template this is byte for byte what was read.
        std::string css = ReplaceOnce(styleTemplate, kPlaceholder, value);
        gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(css.data()), css.size());
        styleCode = std::string(kDataUrlHead) + b64;
        g_free(b64);
        ++builds_;
    }
    return styleCode;
}

} // namespace zrv
