#include "support/door_reset.h"

#include <poll.h>

#include "door/door_run.h"
#include "door/time_watch.h"
#include "drivers/driver_state.h"
#include "drivers/uart_driver.h"
#include "host/os/signals.h"

namespace quill::testing {

int TestIdle::poll(pollfd* fds, std::size_t count, int timeout_ms) {
    ++waits;
    lengths.push_back(timeout_ms);
    const int ready = count > 0 ? ::poll(fds, count, 0) : 0;
    if (ready > 0) return ready;
    if (clock != nullptr) clock->advance_ms(timeout_ms > 0 ? timeout_ms : 1);
    return 0;
}

void close_port_left_open() {
    if (driver_state().uart.is_open) uart_close();
}

void reset_door_state(TestClock& clock, TestIdle& idle, HostLine& line) {
    close_port_left_open();
    // Then a fresh run: every layer's part starts as a run starts it. Only
    // the hang-up flag is the process's, not the run's.
    DoorRun& run = begin_door_run();
    clear_hangup_signal();

    idle.clock = &clock;
    set_clock(&clock);
    set_idle_backend(&idle);
    set_host_line(&line);
    run.time_watch.door_start_time = watch_seconds();
    run.session.entry_minutes = 60;
    run.session.page_length = 24;
    arm_time_limit();
    mark_activity();
}

}  // namespace quill::testing
