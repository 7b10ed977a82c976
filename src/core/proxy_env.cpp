// Reading no_proxy: the GStreamer player and the WebKit engine both take their exemptions from
// here, so a host is either exempt for every request the program makes or for none.
#include "core/proxy_env.h"

#include <glib.h>

#include <algorithm>

namespace zrv {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Lower case, without [] around a v6 address, without a "*." in front and dots at either end.
std::string Bare(std::string_view v) {
    std::string s(v);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(g_ascii_tolower(char(c))); });
    if (s.size() > 2 && s.front() == '[' && s.find(']') != std::string::npos)
        s = s.substr(1, s.find(']') - 1);
    if (s.rfind("*.", 0) == 0) s.erase(0, 1);
    const size_t b = s.find_first_not_of('.'), e = s.find_last_not_of('.');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

TNoProxy ParseNoProxy(std::string_view list) {
    TNoProxy out;
    size_t i = 0;
    while (i < list.size()) {
        if (list[i] == ',' || IsBlank(list[i])) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < list.size() && list[end] != ',' && !IsBlank(list[end]))
            ++end;
        std::string_view entry = list.substr(i, end - i);
        i = end;
        if (entry == "*") {
            out.everyHost = true;
            continue;
        }
        // host:port; a bare v6 address has several colons, a bracketed one ends in "]:port"
        if (entry.front() == '[') {
            const size_t close = entry.find(']');
            if (close != std::string_view::npos) entry = entry.substr(0, close + 1);
        } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
            entry = entry.substr(0, entry.find(':'));
        }
        std::string host = Bare(entry);
        if (!host.empty()) out.hosts.push_back(std::move(host));
    }
    return out;
}

TNoProxy NoProxyFromEnvironment() {
    const char* v = g_getenv("no_proxy");
    if (!v || !*v) v = g_getenv("NO_PROXY");
    return ParseNoProxy(v ? v : "");
}

bool HostBypassesProxy(std::string_view host, const TNoProxy& exemptions) {
    if (exemptions.everyHost) return true;
    const std::string h = Bare(host);
    if (h.empty()) return false;
    const bool address = g_hostname_is_ip_address(h.c_str()); // matched whole only
    for (const std::string& e : exemptions.hosts) {
        if (h == e) return true;
        if (!address && h.size() > e.size() && h.compare(h.size() - e.size(), e.size(), e) == 0 &&
            h[h.size() - e.size() - 1] == '.')
            return true;
    }
    return false;
}

} // namespace zrv
