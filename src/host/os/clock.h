// The host's clocks, behind an interface so that tests move time instead of
// waiting for it.
#pragma once

#include <cstdint>

namespace quill {

struct LocalTime {
    int year = 0;  // four digits
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

struct Clock {
    virtual ~Clock() = default;
    virtual int64_t wall_time() = 0;  // seconds, as time() gives them
    // Milliseconds of the same clock: when the next wall-clock second comes.
    virtual int64_t wall_ms() { return wall_time() * 1000; }
    virtual int64_t monotonic_ms() = 0;  // never goes back
    virtual LocalTime local_time() = 0;  // the host's local calendar date and time of day
};

// The host's own clocks.
struct SystemClock : Clock {
    int64_t wall_time() override;
    int64_t wall_ms() override;
    int64_t monotonic_ms() override;
    LocalTime local_time() override;
};

// The clock in use: the system's unless a test chose another (os_state().clock).
struct ClockState {
    SystemClock system;
    Clock* chosen = nullptr;
};

Clock& clock();
void set_clock(Clock* c);  // nullptr puts the system clock back

// The PC's clock tick: 18.2 a second, counted from the monotonic clock.
uint32_t bios_ticks();

// A clock for tests: starts at a fixed date and moves only when told to (or
// when a test idle backend advances it).
struct TestClock : Clock {
    int64_t wall = 1'000'000'000;  // seconds
    int64_t mono = 0;              // milliseconds
    LocalTime base{2026, 12, 22, 10, 30, 0};
    int64_t base_wall = 1'000'000'000;

    int64_t wall_time() override { return wall + mono / 1000; }
    int64_t wall_ms() override { return wall * 1000 + mono; }
    int64_t monotonic_ms() override { return mono; }
    LocalTime local_time() override;
    void advance_ms(int64_t ms) { mono += ms; }
    void advance_seconds(int64_t s) { mono += s * 1000; }
};

}  // namespace quill
