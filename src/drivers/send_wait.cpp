#include "drivers/send_wait.h"

#include <cstdint>

#include "drivers/port.h"
#include "host/os/clock.h"
#include "pc/pc_bus.h"

namespace quill {

namespace {

// One waiting pass of a send: short, so a byte goes out soon after the
// modem or the host can take it (the host line's own wake-up is sooner).
constexpr int SEND_POLL_MS = 10;

}  // namespace

bool wait_for_room(bool& given_up, const std::function<bool()>& ready) {
    const int64_t started = clock().monotonic_ms();
    for (;;) {
        if (ready()) {
            given_up = false;
            return true;
        }
        if (given_up) return false;
        check_carrier();
        if (clock().monotonic_ms() - started >= SEND_WAIT_MS) {
            given_up = true;
            return false;
        }
        bus_idle(SEND_POLL_MS);
    }
}

}  // namespace quill
