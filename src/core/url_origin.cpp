// Strict reading of an address's scheme, host and port, on GLib's URI parser.
#include "core/url_origin.h"

#include <glib.h>

namespace zrv {

bool ParseUrlOrigin(const std::string& url, TUrlOrigin& out) {
    out = {};
    // GLib accepts some of these in lenient corners; an address we would act
    // on never holds them.
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f) return false;
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool ok = scheme && host && *host;
    if (ok) {
        gchar* s = g_ascii_strdown(scheme, -1);
        gchar* h = g_ascii_strdown(host, -1);
        out.scheme = s;
        out.host = h;
        g_free(s);
        g_free(h);
        out.port = g_uri_get_port(uri);
        if (out.port < 0) {
            if (out.scheme == "http")
                out.port = 80;
            else if (out.scheme == "https")
                out.port = 443;
        }
    }
    g_uri_unref(uri);
    if (!ok) out = {};
    return ok;
}

bool IsHttpUrl(const std::string& url) {
    TUrlOrigin o;
    return ParseUrlOrigin(url, o) && (o.scheme == "http" || o.scheme == "https");
}

} // namespace zrv
