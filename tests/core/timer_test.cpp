// Main-loop timers: periods, disabling and destroying from inside the handler, idle runs.
#include "core/timer.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

using namespace zrv;
using namespace std::chrono_literals;

// Twenty milliseconds leaves room for about fifteen ticks in 300 ms. The count must still stop at
// exactly 3, so disabling from inside the handler has to cancel the ticks that were already due.
TEST(Timer, TicksWhileEnabledAndStopsWhenDisabledInHandler) {
    TZrvTimer t(20);
    int ticks = 0;
    t.onTimer = [&](TZrvTimer* self) {
        if (++ticks == 3) self->setEnabled(false);
    };
    t.setEnabled(true);
    test::PumpFor(300ms);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(t.enabled());
}

TEST(Timer, OneShotReArmAndIntervalChange) {
    TZrvTimer t(1); // "as soon as the loop is idle"
    int ticks = 0;
    t.onTimer = [&](TZrvTimer* self) {
        ++ticks;
        // The timer is disabled first and then re-armed with a 30 ms interval from inside its own
        // handler. The second tick only disables it, so 200 ms gives exactly two ticks.
        self->setEnabled(false);
        if (ticks == 1) {
            self->setInterval(30);
            self->setEnabled(true); // once more, later
        }
    };
    t.setEnabled(true);
    test::PumpFor(200ms);
    EXPECT_EQ(ticks, 2);
}

TEST(Timer, DestroyedInsideItsOwnHandler) {
    auto t = std::make_unique<TZrvTimer>(10, false);
    int ticks = 0;
    t->onTimer = [&](TZrvTimer*) {
        ++ticks;
        // Resetting the captured unique_ptr destroys the timer while its handler is still running.
        // The loop must not fire it again, so only one tick is counted.
        t.reset();
    };
    t->setEnabled(true);
    test::PumpFor(100ms);
    EXPECT_EQ(ticks, 1);
}

TEST(Timer, ExceptionsStayInsideAndRunWhenIdleRunsOnce) {
    // setEnabled is never called here, so the ticks come from the constructor's true argument.
    // Every tick throws, yet at least 3 of the 10 ms ticks arrive and PumpFor returns normally.
    TZrvTimer t(10, true);
    int ticks = 0;
    t.onTimer = [&](TZrvTimer*) {
        ++ticks;
        throw std::runtime_error("handler failure");
    };
    int idle = 0;
    // The idle callback is queued once and must run exactly once, even while the timer keeps
    // firing.
    RunWhenIdle([&] { ++idle; });
    test::PumpFor(100ms);
    EXPECT_GE(ticks, 3);
    EXPECT_EQ(idle, 1);
}
