#include "host/os/tick_wait.h"

#include <algorithm>

#include "host/os/clock.h"
#include "host/os/idle.h"

namespace quill {

void wait_ticks(uint16_t ticks) {
    const uint32_t start = bios_ticks();
    for (;;) {
        const uint32_t passed = bios_ticks() - start;
        if (passed >= ticks) return;
        // Sleep until the tick that ends the wait is due (ticks come every
        // 10000/182 ms of the monotonic clock); an early wake just sleeps again.
        const int64_t due_ms = (static_cast<int64_t>(start) + ticks) * 10000 / 182 + 1;
        const int64_t left_ms = due_ms - clock().monotonic_ms();
        idle_wait(static_cast<int>(std::clamp<int64_t>(left_ms, 1, 1000)));
    }
}

}  // namespace quill
