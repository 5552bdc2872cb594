#include "drivers/send_wait.h"

#include <algorithm>
#include <cstdint>

#include "drivers/driver_state.h"
#include "drivers/port.h"
#include "host/line/host_line.h"
#include "host/os/clock.h"
#include "pc/pc_bus.h"

namespace quill {

namespace {

// One pass of a wait for a modem signal, which no descriptor reports: short,
// so a byte goes out soon after the modem raises it.
constexpr int SIGNAL_POLL_MS = 10;
// The longest pass of a wait for room: the line's own wake-up (the kernel
// taking more) or the nearest timer ends it sooner.
constexpr int ROOM_POLL_MS = 100;

}  // namespace

bool wait_for_room(bool& given_up, const std::function<bool()>& ready, SendWait kind) {
    const int64_t started = clock().monotonic_ms();
    int (*const serve)() = driver_state().port.serve_send_wait;
    for (;;) {
        if (ready()) {
            given_up = false;
            return true;
        }
        if (given_up) return false;
        check_carrier();
        // The end's deadline, if the end has begun; a signal's own bound, or
        // a wait no door serves, comes sooner.
        int64_t give_up_at = line_wait_deadline();
        if (kind == SendWait::for_signal || serve == nullptr) {
            const int64_t own = started + SEND_WAIT_MS;
            give_up_at = give_up_at < 0 ? own : std::min(give_up_at, own);
        }
        const int64_t now = clock().monotonic_ms();
        if (give_up_at >= 0 && now >= give_up_at) {
            given_up = true;
            return false;
        }
        int64_t nap = kind == SendWait::for_signal ? SIGNAL_POLL_MS : ROOM_POLL_MS;
        if (serve != nullptr) {
            const int door_ms = serve();
            if (door_ms >= 0) nap = std::min<int64_t>(nap, door_ms);
        }
        if (give_up_at >= 0) nap = std::min(nap, give_up_at - now);
        bus_idle(static_cast<int>(std::max<int64_t>(nap, 0)));
    }
}

}  // namespace quill
