#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/os/clock.h"
#include "host/os/idle.h"

namespace quill {
namespace {

// A wait that moves the test clock by the time it was allowed to sleep.
struct ClockIdle : IdleBackend {
    TestClock* clock = nullptr;
    std::vector<int> lengths;
    int poll(pollfd* /*fds*/, std::size_t /*count*/, int max_ms) override {
        lengths.push_back(max_ms);
        if (max_ms > 0) clock->advance_ms(max_ms);
        return 0;
    }
};

class IdleTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_clock(&clock_);
        idle_.clock = &clock_;
        set_idle_backend(&idle_);
    }
    // A timer that notes its name when it runs.
    int note_at(int64_t due_ms, const std::string& name, TimerWaits waits = TimerWaits::key_waits) {
        return add_timer(
            due_ms, [this, name] { ran.push_back(name); }, waits);
    }

    TestClock clock_;
    ClockIdle idle_;
    std::vector<std::string> ran;
};

TEST_F(IdleTimerTest, DueTimersRunNearestFirstAndEqualOnesInTheOrderSet) {
    note_at(300, "c");
    note_at(100, "a");
    note_at(200, "b1");
    note_at(200, "b2");
    note_at(900, "later");
    EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), 100);
    clock_.advance_ms(300);
    run_due_timers(TimerWaits::key_waits);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b1", "b2", "c"}));
    EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), 600);
    run_due_timers(TimerWaits::key_waits);  // each runs once
    EXPECT_EQ(ran.size(), 4u);
}

TEST_F(IdleTimerTest, ACancelledTimerNeverRuns) {
    const int a = note_at(100, "a");
    note_at(100, "b");
    cancel_timer(a);
    cancel_timer(a);  // twice, and a timer that never was, do nothing
    cancel_timer(0);
    EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), 100);
    clock_.advance_ms(100);
    run_due_timers(TimerWaits::key_waits);
    EXPECT_EQ(ran, (std::vector<std::string>{"b"}));
    EXPECT_LT(ms_until_timer(TimerWaits::key_waits), 0);
}

TEST_F(IdleTimerTest, ReArmingMovesTheTimerEitherWay) {
    int id = 0;
    rearm_timer(&id, 500, [this] { ran.push_back("x"); });
    rearm_timer(&id, 2000, [this] { ran.push_back("x"); });
    EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), 2000);
    rearm_timer(&id, 50, [this] { ran.push_back("x"); });
    EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), 50);
    clock_.advance_ms(3000);
    run_due_timers(TimerWaits::key_waits);
    EXPECT_EQ(ran, (std::vector<std::string>{"x"}));  // only the last one
}

TEST_F(IdleTimerTest, ACallbackMaySetAndCancelTimers) {
    int doomed = 0;
    add_timer(100, [&] {
        ran.push_back("first");
        cancel_timer(doomed);
        // Due already, but set meanwhile: it waits for the next turn.
        note_at(0, "again");
    });
    doomed = note_at(100, "doomed");
    clock_.advance_ms(100);
    run_due_timers(TimerWaits::key_waits);
    EXPECT_EQ(ran, (std::vector<std::string>{"first"}));
    EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), 0);
    run_due_timers(TimerWaits::key_waits);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "again"}));
}

TEST_F(IdleTimerTest, AWaitSleepsToTheNearestTimerItServesAndRunsIt) {
    // A key timer is not for every wait (a send, a lock), which neither
    // wakes for it nor runs it; a host timer is.
    note_at(400, "key");
    note_at(1000, "host", TimerWaits::every_wait);
    idle_wait(5000);
    EXPECT_EQ(idle_.lengths.back(), 1000);
    EXPECT_EQ(ran, (std::vector<std::string>{"host"}));
    idle_wait(300);  // shorter than any timer left: the wait's own limit
    EXPECT_EQ(idle_.lengths.back(), 300);
    EXPECT_EQ(ms_until_timer(TimerWaits::every_wait), -1);
    EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), 0);
    run_due_timers(TimerWaits::key_waits);
    EXPECT_EQ(ran, (std::vector<std::string>{"host", "key"}));
}

// The timers follow the monotonic clock: a wall-clock step moves none.
TEST_F(IdleTimerTest, AWallClockStepMovesNoTimer) {
    note_at(60'000, "minute");
    for (int64_t step : {3 * 3600, -3 * 3600}) {
        clock_.wall += step;
        EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), 60'000);
        run_due_timers(TimerWaits::key_waits);
        EXPECT_TRUE(ran.empty());
    }
}

}  // namespace
}  // namespace quill
