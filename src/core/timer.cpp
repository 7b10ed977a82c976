// Main-loop timers.
#include "core/timer.h"

#include <glib.h>

#include "core/log.h"

namespace zrv {

TZrvTimer::TZrvTimer(unsigned intervalMs, bool enabled) : interval_(intervalMs) {
    setEnabled(enabled);
}

TZrvTimer::~TZrvTimer() {
    *alive_ = false;
    Disarm();
}

void TZrvTimer::setInterval(unsigned ms) {
    interval_ = ms;
    if (enabled_) {
        Disarm();
        Arm();
    }
}

void TZrvTimer::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    if (on)
        Arm();
    else
        Disarm();
}

void TZrvTimer::Arm() {
    if (interval_ <= 1)
        source_ = g_idle_add(&TZrvTimer::Tick, this);
    else
        source_ = g_timeout_add(interval_, &TZrvTimer::Tick, this);
}

void TZrvTimer::Disarm() {
    if (source_) g_source_remove(source_);
    source_ = 0;
}

int TZrvTimer::Tick(void* p) {
    auto* self = static_cast<TZrvTimer*>(p);
    unsigned firing = self->source_;
    auto alive = self->alive_;
    try {
        if (self->onTimer) self->onTimer(self);
    } catch (...) {
        // An error in a handler never escapes into the main loop.
        LogInfo(ELogDomain::App, std::string("Timer handler failed: ") + CurrentExceptionText());
    }
    if (!*alive) return G_SOURCE_REMOVE; // the handler destroyed the timer
    // The handler may have disabled the timer, changed its interval (a new
    // source) or even re-enabled it; keep this source only if it is still ours.
    if (self->source_ != firing) return G_SOURCE_REMOVE;
    return G_SOURCE_CONTINUE;
}

namespace {
int IdleOnce(void* p) {
    auto* fn = static_cast<std::function<void()>*>(p);
    try {
        (*fn)();
    } catch (...) {
        LogInfo(ELogDomain::App, std::string("Idle handler failed: ") + CurrentExceptionText());
    }
    delete fn;
    return G_SOURCE_REMOVE;
}
} // namespace

void RunWhenIdle(std::function<void()> fn) {
    g_idle_add(&IdleOnce, new std::function<void()>(std::move(fn)));
}

} // namespace zrv
