// Copies the browser's cookies of one domain out of the engine, for the
// program's own requests that must act as the signed-in user.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/engine.h"

namespace zrv {

struct TCookieItem {
    std::string name, value;
};
using PCookieItem = const TCookieItem*;

// The cookie goes with a request to `url` (RFC 6265 domain and path match;
// Secure only over https).
bool CookieMatchesUrl(const TCookie& cookie, const std::string& url);

class TCookieAdapter {
public:
    explicit TCookieAdapter(TCookieManager& manager);
    ~TCookieAdapter();
    TCookieAdapter(const TCookieAdapter&) = delete;
    TCookieAdapter& operator=(const TCookieAdapter&) = delete;

    // Empties the list and collects the cookies stored for exactly `domain`
    // (the leading dot included). onLoadFromCEFEnd follows on the main loop,
    // also when the store holds no cookie at all. A second load started
    // before the first ended replaces it.
    void LoadFromCEF(const std::string& domain);
    // As LoadFromCEF, but collects just the cookies the engine itself would
    // send with a request to `url`: domain and path match, Secure ones only
    // over https. An address that is not http or https gets none.
    void LoadForUrl(const std::string& url);
    // "name=value; name=value" in list order.
    std::string GetAsString() const;
    int count() const { return static_cast<int>(cookies.size()); }
    PCookieItem GetByIndex(int i) const;
    PCookieItem GetByName(const std::string& name) const;
    void Clear() { cookies.clear(); }

    std::string curdomain;
    std::vector<std::unique_ptr<TCookieItem>> cookies;
    std::function<void(TCookieAdapter* sender)> onLoadFromCEFEnd;

private:
    TCookieManager& manager_;
    void Load(std::function<bool(const TCookie&)> wanted);
    // Tells a visit apart from a newer one and from a destroyed adapter.
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
};

} // namespace zrv
