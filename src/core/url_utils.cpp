// Address splitting after the browser's simple rules (not a full RFC 3986 parser).
#include "core/url_utils.h"

namespace zrv {

namespace {

// End of the stretch without ":" and "/" that starts at `from`. Both are
// ASCII, so cutting here never splits a UTF-8 sequence.
size_t RunEnd(const std::string& s, size_t from) {
    size_t p = s.find_first_of(":/", from);
    return p == std::string::npos ? s.size() : p;
}

} // namespace

TURLParsed ParseURL(const std::string& url) {
    TURLParsed r;
    if (url.empty()) return r;
    size_t pos = RunEnd(url, 0);
    if (pos == url.size()) {
        r.filen = url;
        return r;
    }
    // Whatever stands before the first ":" counts as the scheme, even when it
    // is really a host followed by a port.
    if (url[pos] == ':') {
        r.prot = url.substr(0, pos);
        ++pos;
    } else {
        pos = 0;
    }
    if (url.compare(pos, 2, "//") == 0) {
        pos += 2;
        if (pos >= url.size()) return r;
        size_t end = RunEnd(url, pos);
        r.host = url.substr(pos, end - pos);
        pos = end;
        if (pos < url.size() && url[pos] == ':') {
            ++pos;
            end = RunEnd(url, pos);
            r.port = url.substr(pos, end - pos);
            pos = end;
        }
    }
    size_t slash = url.rfind('/');
    if (slash == std::string::npos || slash < pos) {
        r.filen = url.substr(pos);
    } else {
        r.dir = url.substr(pos, slash + 1 - pos);
        r.filen = url.substr(slash + 1);
    }
    return r;
}

TURLParsed JoinURL(const TURLParsed& ref, const TURLParsed& base) {
    TURLParsed r = ref;
    if (r.host.empty()) {
        r.prot = base.prot;
        r.host = base.host;
        r.port = base.port;
    }
    if (r.dir.empty() || r.dir[0] != '/') r.dir = base.dir + r.dir;
    // A base without a path ("http://vk.com") has no folder to put a
    // relative reference in; without the "/" the file would be glued to the
    // host name.
    if (!r.host.empty() && (!r.dir.empty() || !r.filen.empty()) &&
        (r.dir.empty() || r.dir[0] != '/'))
        r.dir.insert(0, "/");
    return r;
}

std::string ComposeURL(const TURLParsed& url) {
    std::string s = url.prot.empty() ? "http" : url.prot;
    s += "://";
    s += url.host;
    if (!url.port.empty()) s += ":" + url.port;
    s += url.dir;
    s += url.filen;
    return s;
}

std::string ResolveURL(const std::string& ref, const std::string& base) {
    return ComposeURL(JoinURL(ParseURL(ref), ParseURL(base)));
}

} // namespace zrv
