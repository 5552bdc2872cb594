#include "door/door_run.h"

#include <memory>

namespace quill {

namespace {

// The one run object of the process. Its holder is never destroyed: hooks
// that run from static destructors at exit may still reach the run.
std::unique_ptr<DoorRun>& current_run() {
    static auto* run = new std::unique_ptr<DoorRun>();
    return *run;
}

}  // namespace

DoorRun& door_run() {
    auto& run = current_run();
    if (!run) run = std::make_unique<DoorRun>();
    return *run;
}

DriverState& driver_state() {
    return door_run().drivers;
}

DoorRun& begin_door_run() {
    current_run() = std::make_unique<DoorRun>();
    return *current_run();
}

}  // namespace quill
