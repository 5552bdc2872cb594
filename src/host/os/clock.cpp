#include "host/os/clock.h"

#include <ctime>

#include "host/os/os_state.h"

namespace quill {

namespace {

LocalTime from_tm(const std::tm& t) {
    return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

}  // namespace

int64_t SystemClock::wall_time() {
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t SystemClock::wall_ms() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

int64_t SystemClock::monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

LocalTime SystemClock::local_time() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return from_tm(t);
}

Clock& clock() {
    ClockState& s = os_state().clock;
    return s.chosen != nullptr ? *s.chosen : s.system;
}

void set_clock(Clock* c) {
    os_state().clock.chosen = c;
}

uint32_t bios_ticks() {
    // 18.2 ticks a second: one tick every 10000/182 ms.
    return static_cast<uint32_t>(clock().monotonic_ms() * 182 / 10000);
}

LocalTime TestClock::local_time() {
    // The base date and time moved on by the seconds that have passed,
    // computed through the C library so that days and months roll over.
    std::tm t{};
    t.tm_year = base.year - 1900;
    t.tm_mon = base.month - 1;
    t.tm_mday = base.day;
    t.tm_hour = base.hour;
    t.tm_min = base.minute;
    t.tm_sec = base.second + static_cast<int>(wall_time() - base_wall);
    t.tm_isdst = -1;
    std::time_t flat = timegm(&t);
    std::tm out{};
    gmtime_r(&flat, &out);
    return from_tm(out);
}

}  // namespace quill
