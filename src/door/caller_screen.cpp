#include "door/caller_screen.h"

#include <algorithm>

#include "door/door_run.h"
#include "host/line/host_line.h"
#include "model/door_session.h"
#include "pc/pc_bus.h"

namespace quill {

namespace {

// Wider than any screen the door draws for: only "more than 80" matters.
constexpr int LARGEST_SIDE = 999;

int16_t side(int cells) {
    return static_cast<int16_t>(std::clamp(cells, 0, LARGEST_SIDE));
}

}  // namespace

void take_caller_screen_size() {
    DoorRun& run = door_run();
    if (run.session.local_mode || run.caller_screen.taken) return;
    run.caller_screen.taken = true;
    run.caller_screen.follows_line = run.session.screen_columns == 0;
    if (!run.caller_screen.follows_line) return;
    // A window size the client sent before the door started is read the way
    // every caller byte is, so it counts from the first screen on.
    service_devices();
    follow_caller_screen_size();
}

void follow_caller_screen_size() {
    DoorRun& run = door_run();
    if (!run.caller_screen.follows_line) return;
    const ScreenSize size = caller_screen_size();
    if (size.columns != 0) run.session.screen_columns = side(size.columns);
    if (size.rows != 0) run.session.screen_rows = side(size.rows);
}

bool caller_screen_too_narrow() {
    // The sysop's own console is always 80 columns wide.
    if (door_run().session.local_mode) return false;
    const int columns = door_run().session.screen_columns;
    return columns > 0 && columns < SCREEN_WIDTH;
}

bool frames_placed() {
    if (door_run().session.local_mode) return false;
    follow_caller_screen_size();
    const int columns = door_run().session.screen_columns;
    return columns > 0 && columns != SCREEN_WIDTH;
}

}  // namespace quill
