// The engine-independent helpers of the engine interface: URLs, header policy, page limits.
#include "bridge/engine.h"

#include <glib.h>

#include <algorithm>

namespace zrv {

namespace {
std::string Lower(std::string s) {
    // Bytes go through unsigned char so that values above 127 are valid arguments to tolower.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
} // namespace

bool ParseEngineUrl(const std::string& url, TUrlParts& parts) {
    GError* err = nullptr;
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &err);
    // On a parse failure the error is freed and `parts` is left untouched.
    if (!uri) {
        g_clear_error(&err);
        return false;
    }
    parts.scheme = Lower(g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "");
    const char* host = g_uri_get_host(uri);
    parts.host = Lower(host ? host : "");
    // GUri gives -1 when the address has no port.
    parts.port = g_uri_get_port(uri);
    parts.path = g_uri_get_path(uri) ? g_uri_get_path(uri) : "";
    g_uri_unref(uri);
    // An address that parses but has no scheme fails, though `parts` has already been overwritten.
    return !parts.scheme.empty();
}

std::string OriginOfUrl(const std::string& url) {
    TUrlParts p;
    if (!ParseEngineUrl(url, p)) return "";
    if (p.scheme == "file") {
        size_t cut = url.find_first_of("?#");
        return cut == std::string::npos ? url : url.substr(0, cut);
    }
    if (p.host.empty() || (p.scheme != "http" && p.scheme != "https")) return "";
    // GUri returns IPv6 hosts without brackets, so "::1" becomes "[::1]".
    std::string host = p.host.find(':') != std::string::npos ? "[" + p.host + "]" : p.host;
    std::string origin = p.scheme + "://" + host;
    bool defaultPort =
        (p.scheme == "http" && p.port == 80) || (p.scheme == "https" && p.port == 443);
    if (p.port > 0 && !defaultPort) origin += ":" + std::to_string(p.port);
    return origin;
}

std::vector<std::pair<std::string, std::string>>
ApplyHeaderPolicy(const TRequestHeaderPolicy& policy, const std::string& url) {
    auto headers = policy.always;
    for (const auto& prefix : policy.matchPrefixes) {
        if (url.compare(0, prefix.size(), prefix) == 0) {
            headers.insert(headers.end(), policy.matching.begin(), policy.matching.end());
            // Only the first matching prefix counts, so `matching` is appended once, after
            // `always`, however many prefixes match.
            break;
        }
    }
    return headers;
}

bool WithinPageLimits(const TProcessMessage& msg) {
    // The name length and argument count are checked before any argument is read; only string
    // arguments have a size limit.
    if (msg.GetName().size() > kMaxPageNameBytes || msg.GetSize() > kMaxPageArgs) return false;
    for (size_t i = 0; i < msg.GetSize(); ++i)
        if (msg.GetType(i) == TMsgType::String && msg.GetString(i).size() > kMaxPageStringBytes)
            return false;
    return true;
}

void TBrowserView::LoadHTML(const std::string& html, const std::string&) {
    // Base64 lets any bytes of `html` pass through the data: address unescaped; the url parameter
    // is unused here.
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(html.data()), html.size());
    LoadURL(std::string("data:text/html;charset=utf-8;base64,") + b64);
    g_free(b64);
}

} // namespace zrv
