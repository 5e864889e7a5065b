/*
 * Checks the manual clock against the timer rules: repeating, restarting only on a changed
 * interval, and handlers that stop or destroy timers during Advance.
 */
#include "keltimer.h"

#include <gtest/gtest.h>

TEST(ManualClock, RepeatsAndRestartsOnlyOnChange) {
    ManualClock clock;
    auto t = clock.CreateTimer();
    int fired = 0;
    t->OnTimer = [&] { ++fired; };
    t->SetInterval(300);
    t->SetEnabled(true);
    clock.Advance(299);
    EXPECT_EQ(fired, 0);
    t->SetInterval(300);   // same value: no restart
    t->SetEnabled(true);   // already running: no restart
    clock.Advance(1);
    EXPECT_EQ(fired, 1);
    clock.Advance(150);
    t->SetInterval(110);   // change: restarts from now
    clock.Advance(109);
    EXPECT_EQ(fired, 1);
    clock.Advance(1);
    EXPECT_EQ(fired, 2);
    // From 560 the timer is next due at 670, 780 and 890, all within these 330 ms, which brings
    // the count to 5.
    clock.Advance(330);
    EXPECT_EQ(fired, 5);
    t->SetEnabled(false);
    clock.Advance(1000);
    EXPECT_EQ(fired, 5);
}

TEST(ManualClock, HandlerMayStopOrDeleteTimers) {
    ManualClock clock;
    auto oneShot = clock.CreateTimer();
    auto other = clock.CreateTimer();
    int a = 0, b = 0;
    oneShot->SetInterval(100);
    oneShot->OnTimer = [&] { ++a; oneShot->SetEnabled(false); other.reset(); };
    other->SetInterval(150);
    other->OnTimer = [&] { ++b; };
    oneShot->SetEnabled(true);
    other->SetEnabled(true);
    // oneShot fires at 100 and destroys other before other's first due time of 150. So b stays 0,
    // and Advance must not reach the destroyed timer.
    clock.Advance(1000);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(clock.NowMs(), 1000);
}
