// Cookie adapter.
#include "bridge/cookie_adapter.h"

namespace zrv {

TCookieAdapter::TCookieAdapter(TCookieManager& manager) : manager_(manager) {}

TCookieAdapter::~TCookieAdapter() {
    ++*generation_;
}

void TCookieAdapter::LoadFromCEF(const std::string& domain) {
    Clear();
    curdomain = domain;
    unsigned gen = ++*generation_;
    std::weak_ptr<unsigned> alive = generation_;
    auto current = [alive, gen] {
        auto g = alive.lock();
        return g && *g == gen;
    };
    manager_.VisitAllCookies(
        [this, current](const TCookie& c, int, int, bool& deleteCookie) {
            deleteCookie = false;
            if (!current()) return false;
            if (c.domain == curdomain)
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
    return i >= 0 && i < count() ? cookies[static_cast<size_t>(i)].get() : nullptr;
}

PCookieItem TCookieAdapter::GetByName(const std::string& name) const {
    for (const auto& c : cookies)
        if (c->name == name) return c.get();
    return nullptr;
}

} // namespace zrv
