// GLib structured logging behind the program's per-subsystem domains.
#include "core/log.h"

#include <exception>
#include <string>

#include <glib.h>

namespace zrv {

const char* LogDomainName(ELogDomain domain) {
    switch (domain) {
    case ELogDomain::App: return "zorvi-app";
    case ELogDomain::Browser: return "zorvi-browser";
    case ELogDomain::Bridge: return "zorvi-bridge";
    case ELogDomain::Downloads: return "zorvi-downloads";
    case ELogDomain::Music: return "zorvi-music";
    case ELogDomain::Update: return "zorvi-update";
    case ELogDomain::Http: return "zorvi-http";
    case ELogDomain::Platform: return "zorvi-platform";
    }
    return "zorvi";
}

namespace {

void Write(GLogLevelFlags level, ELogDomain domain, std::string_view text) {
    const char* name = LogDomainName(domain);
    // The default writer drops INFO and DEBUG unless G_MESSAGES_DEBUG asks for
    // them; asking first keeps a quiet program from building the message.
    if (g_log_writer_default_would_drop(level, name))
        return;
    // GLib wants a C string; the text may carry a NUL from a page, cut there.
    const std::string line(text.substr(0, text.find('\0')));
    g_log_structured(name, level, "MESSAGE", "%s", line.c_str());
}

} // namespace

void SendLogToStderr() {
    g_log_writer_default_set_use_stderr(TRUE);
}

void LogInfo(ELogDomain domain, std::string_view text) {
    Write(G_LOG_LEVEL_INFO, domain, text);
}

void LogDebug(ELogDomain domain, std::string_view text) {
    Write(G_LOG_LEVEL_DEBUG, domain, text);
}

const char* CurrentExceptionText() noexcept {
    try {
        if (auto e = std::current_exception())
            std::rethrow_exception(e);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "an exception that is not a std::exception";
}

} // namespace zrv
