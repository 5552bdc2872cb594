#include "support/door_reset.h"
#include "drivers/driver_state.h"

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/time_watch.h"
#include "drivers/digiboard_driver.h"
#include "drivers/int14_fossil_driver.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "drivers/uart_driver.h"
#include "host/signals.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/run_options.h"
#include "model/site_settings.h"
#include "pc/video_bios.h"

namespace quill::testing {

void TestIdle::wait(int max_ms) {
    ++waits;
    lengths.push_back(max_ms);
    if (clock != nullptr) clock->advance_ms(max_ms > 0 ? max_ms : 1);
}

void reset_serial_state() {
    // A run that ended inside the door may have left the port open.
    if (driver_state().uart.is_open) uart_close();
    driver_state().uart = UartPort{};
    driver_state().port = PortDriver{};
    driver_state().port.carrier_lost = lost_carrier;
    driver_state().digiboard = DigiBoardPort{};
    driver_state().int14 = Int14Port{};
    clear_hangup_signal();
}

void reset_door_state(TestClock& clock, TestIdle& idle, HostLine& line) {
    // A port the last run left open is closed before its run is forgotten.
    reset_serial_state();
    // Then a fresh run, and the machine below it as it starts.
    DoorRun& run = begin_door_run();
    reset_serial_state();

    idle.clock = &clock;
    set_clock(&clock);
    set_idle_backend(&idle);
    set_host_line(&line);
    run.time_watch.door_start_time = clock.wall_time();
    run.time_watch.last_activity = run.time_watch.door_start_time;
    run.session.entry_minutes = 60;
    run.session.page_length = 24;
}

}  // namespace quill::testing
