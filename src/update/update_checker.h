// Asks the product site for the description of the latest version.
#pragma once

#include <functional>
#include <string>

#include "core/http_request.h"
#include "core/version.h"
#include "update/update_info.h"

namespace zrv {

// "<site>/zorvi_lastversion.php?v=2.1.0": the address the check asks.
std::string UpdateCheckUrl(const std::string& site, const TZrvVersion& current = kZrvVersion);

class TZrvUpdateChecker;
using TUpdateCheckEvent = std::function<void(TZrvUpdateChecker* sender)>;

// One asynchronous check at a time. Every check that is not stopped ends in
// exactly one of the two events: onCheckDone after a 200 answer (read into
// `info`; an unreadable body leaves it cleared, offering no update), or
// onCheckError for any other status, no connection, or no complete answer
// within `timeoutSec`.
class TZrvUpdateChecker {
public:
    TZrvUpdateChecker();
    ~TZrvUpdateChecker();
    TZrvUpdateChecker(const TZrvUpdateChecker&) = delete;
    TZrvUpdateChecker& operator=(const TZrvUpdateChecker&) = delete;

    // Starts a GET of `url`, dropping a check still running (which raises nothing).
    void Check(const std::string& url);
    // Closes the connection and forgets the received body; raises nothing.
    void Stop();
    bool Running() const { return http.Running(); }

    TZrvUpdateInfo info;
    std::string httpdata; // the answer's body as UTF-8 text
    // Longest a whole check may take: a site that accepts the connection and
    // then trickles or says nothing must not keep the check open for ever.
    long timeoutSec = 60;
    // A description is a few hundred bytes; a site that sends more than this
    // fails the check instead of filling memory.
    size_t maxBody = 1 << 20;

    TUpdateCheckEvent onCheckDone;
    TUpdateCheckEvent onCheckError;

private:
    THttpRequest http;

    void Done(CURLcode rc, long status);
    void Raise(const TUpdateCheckEvent& ev);
};

} // namespace zrv
