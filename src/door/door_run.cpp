#include "door/door_run.h"

#include <memory>

namespace quill {

namespace {

// The one run object of the process.
std::unique_ptr<DoorRun>& current_run() {
    static std::unique_ptr<DoorRun> run;
    return run;
}

}  // namespace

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
