// Asks the product site for the description of the latest version.
#include "update/update_checker.h"

#include "core/log.h"

namespace zrv {

std::string UpdateCheckUrl(const std::string& site, const TZrvVersion& current) {
    std::string base = site;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/zorvi_lastversion.php?v=" + VersionToString(current);
}

TZrvUpdateChecker::TZrvUpdateChecker() {
    http.onData = [this](THttpRequest*, const char* d, size_t n) {
        if (httpdata.size() + n > maxBody) return false;
        httpdata.append(d, n);
        return true;
    };
    http.onDone = [this](THttpRequest*, CURLcode rc, long status) { Done(rc, status); };
}

TZrvUpdateChecker::~TZrvUpdateChecker() {
    http.Abort();
}

void TZrvUpdateChecker::Check(const std::string& url) {
    httpdata.clear();
    THttpOptions o;
    o.url = url;
    o.totalTimeoutSec = timeoutSec;
    http.Start(o);
}

void TZrvUpdateChecker::Stop() {
    http.Abort();
    httpdata.clear();
}

void TZrvUpdateChecker::Raise(const TUpdateCheckEvent& ev) {
    if (!ev) return;
    try {
        ev(this);
    } catch (...) {
        // The owner's failure stays with the owner.
        LogInfo(ELogDomain::Update,
                std::string("Update check handler failed: ") + CurrentExceptionText());
    }
}

void TZrvUpdateChecker::Done(CURLcode rc, long status) {
    // No connection, a broken transfer, the time-out, or an answer other than 200.
    if (rc != CURLE_OK || status != 200) {
        LogInfo(ELogDomain::Update, "Update check failed: " + TransferFailureText(rc, status));
        Stop();
        Raise(onCheckError);
        return;
    }
    // A body that is not JSON in UTF-8 leaves the description cleared, which
    // offers no update.
    if (!info.LoadJSON(httpdata))
        LogInfo(ELogDomain::Update, "Update description is not a JSON object");
    Stop();
    Raise(onCheckDone);
}

} // namespace zrv
