// Cookie adapter.
#include "bridge/cookie_adapter.h"

#include <glib.h>

#include "core/url_origin.h"

namespace zrv {

TCookieAdapter::TCookieAdapter(TCookieManager& manager) : manager_(manager) {}

TCookieAdapter::~TCookieAdapter() {
    // Any visit still running sees the generation changed and stops, and its end callback is
    // skipped.
    ++*generation_;
}

bool CookieMatchesUrl(const TCookie& c, const std::string& url) {
    TUrlOrigin o;
    if (!ParseUrlOrigin(url, o) || (o.scheme != "http" && o.scheme != "https")) return false;
    if (c.secure && o.scheme != "https") return false;
    // Only the cookie's domain is lowered here; the host is compared as ParseUrlOrigin returns it.
    gchar* d = g_ascii_strdown(c.domain.c_str(), -1);
    std::string domain = d;
    g_free(d);
    if (domain.empty()) return false;
    if (domain[0] == '.') {
        // A domain cookie: the domain itself or any host under it.
        std::string bare = domain.substr(1);
        // For ".example.com": "example.com" matches the bare name and "a.example.com" matches the
        // dotted suffix, but "badexample.com" does not, because the suffix includes the dot.
        if (o.host != bare && !(o.host.size() > domain.size() && o.host.ends_with(domain)))
            return false;
    } else if (o.host != domain) {
        return false; // host-only
    }
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    // An empty or unparsable path counts as "/".
    std::string path = uri && *g_uri_get_path(uri) ? g_uri_get_path(uri) : "/";
    if (uri) g_uri_unref(uri);
    const std::string& cp = c.path.empty() ? std::string("/") : c.path;
    if (path == cp) return true;
    // For cp "/docs": "/docs/a" matches, because the next character is '/', while "/docsx" does
    // not. For cp "/docs/", "/docs/a" matches through the trailing slash.
    return path.starts_with(cp) && (cp.back() == '/' || path[cp.size()] == '/');
}

void TCookieAdapter::LoadFromCEF(const std::string& domain) {
    curdomain = domain;
    // Exact, case-sensitive equality, so ".example.com" and "example.com" are different domains.
    Load([this](const TCookie& c) { return c.domain == curdomain; });
}

void TCookieAdapter::LoadForUrl(const std::string& url) {
    curdomain.clear();
    Load([url](const TCookie& c) { return CookieMatchesUrl(c, url); });
}

void TCookieAdapter::Load(std::function<bool(const TCookie&)> wanted) {
    Clear();
    // Each load takes a new generation. Callbacks of an older visit see the mismatch: the visitor
    // returns false to end that visit, and its end callback does nothing, so onLoadFromCEFEnd
    // fires only for the latest load.
    unsigned gen = ++*generation_;
    std::weak_ptr<unsigned> alive = generation_;
    auto current = [alive, gen] {
        auto g = alive.lock();
        return g && *g == gen;
    };
    manager_.VisitAllCookies(
        [this, current, wanted](const TCookie& c, int, int, bool& deleteCookie) {
            // Visiting never deletes cookies from the store.
            deleteCookie = false;
            if (!current()) return false;
            if (wanted(c))
                cookies.push_back(std::make_unique<TCookieItem>(TCookieItem{c.name, c.value}));
            return true;
        },
        [this, current] {
            if (!current()) return;
            if (onLoadFromCEFEnd) onLoadFromCEFEnd(this);
        });
}

std::string TCookieAdapter::GetAsString() const {
    std::string out;
    for (const auto& c : cookies) {
        if (!out.empty()) out += "; ";
        out += c->name + "=" + c->value;
    }
    return out;
}

PCookieItem TCookieAdapter::GetByIndex(int i) const {
    // A negative or out-of-range index gives nullptr.
    return i >= 0 && i < count() ? cookies[static_cast<size_t>(i)].get() : nullptr;
}

PCookieItem TCookieAdapter::GetByName(const std::string& name) const {
    // With duplicate names, the first in list order wins.
    for (const auto& c : cookies)
        if (c->name == name) return c.get();
    return nullptr;
}

} // namespace zrv
