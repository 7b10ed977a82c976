// A timer in the toolkit-timer model (interval, enabled, tick) on the GLib
// main loop. An interval of 1 ms or less means "as soon as the loop is idle".
#pragma once

#include <functional>
#include <memory>

namespace zrv {

class TZrvTimer {
public:
    explicit TZrvTimer(unsigned intervalMs = 1000, bool enabled = false);
    ~TZrvTimer();
    TZrvTimer(const TZrvTimer&) = delete;
    TZrvTimer& operator=(const TZrvTimer&) = delete;

    // Changing the interval of a running timer restarts its period.
    void setInterval(unsigned ms);
    unsigned interval() const { return interval_; }
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }

    // Raised every period while enabled; the handler may disable, re-arm or
    // change the timer. Exceptions from it are swallowed.
    std::function<void(TZrvTimer*)> onTimer;

private:
    unsigned interval_;
    bool enabled_ = false;
    unsigned source_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    void Arm();
    void Disarm();
    static int Tick(void* self);
};

// Runs `fn` once from the main loop when it is next idle.
void RunWhenIdle(std::function<void()> fn);

} // namespace zrv
