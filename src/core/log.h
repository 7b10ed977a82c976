// One-line diagnostics on GLib's structured log, a domain per subsystem; quiet
// unless G_MESSAGES_DEBUG names the domain (or "all"), as in any GLib program.
#pragma once

#include <string_view>

namespace zrv {

enum class ELogDomain {
    App,       // start-up, window, stores
    Browser,   // tabs, views, popups, permissions
    Bridge,    // page messages and the web-process side
    Downloads, // transfers, files, tagging
    Music,     // player, search, playlists
    Update,    // update check and installation
    Http,      // the HTTP client and cookies
    Platform,  // desktop services, sandbox, engines
};

// The GLib log domain of a subsystem: "zorvi-downloads" and so on.
const char* LogDomainName(ELogDomain domain);

// GLib writes informational lines to stdout; diagnostics belong on stderr.
// GLib takes this only before the first thread starts: call it first thing
// in main().
void SendLogToStderr();

// Something failed or was refused and the program carries on: a swallowed
// exception, a failed transfer, a page message turned away. One line, with
// the reason.
void LogInfo(ELogDomain domain, std::string_view text);

// Step-by-step detail for whoever follows a problem.
void LogDebug(ELogDomain domain, std::string_view text);

// The text of the exception being handled, for a catch block that swallows
// it: "what()" of a std::exception, otherwise a fixed phrase.
const char* CurrentExceptionText() noexcept;

} // namespace zrv
