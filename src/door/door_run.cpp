#include "door/door_run.h"

#include <memory>

#include "host/console/console_stream.h"

namespace quill {

namespace {

// The one run object of the process. Its holder is never destroyed: hooks
// that run from static destructors at exit may still reach the run.
std::unique_ptr<DoorRun>& current_run() {
    static auto* run = new std::unique_ptr<DoorRun>();
    return *run;
}

}  // namespace

DoorRun::DoorRun() {
    bind_os_state(&os);
    bind_line_state(&line);
    bind_console_state(&console);
    bind_pc_state(&pc);
    bind_driver_state(&drivers);
    set_console_settings(settings.line, settings.console);
    // A carrier the port sees drop ends the run through the time watch.
    drivers.port.carrier_lost = lost_carrier;
    // A send that waits for a stalled line keeps the watches and the sysop's
    // keys going.
    drivers.port.serve_send_wait = serve_send_wait;
}

DoorRun::~DoorRun() {
    unbind_driver_state(&drivers);
    unbind_pc_state(&pc);
    unbind_console_state(&console);
    unbind_line_state(&line);
    unbind_os_state(&os);
}

DoorRun& door_run() {
    auto& run = current_run();
    if (!run) run = std::make_unique<DoorRun>();
    return *run;
}

DoorRun& begin_door_run() {
    current_run() = std::make_unique<DoorRun>();
    return *current_run();
}

}  // namespace quill
