// Puts the door back to the state it starts a run in, for anything that runs
// the door many times in one process (the GoogleTest fixture, the fuzzers).
#pragma once

#include <vector>

#include "host/line/host_line.h"
#include "host/os/clock.h"
#include "host/os/idle.h"

namespace quill::testing {

// The idle wait's poll: what is ready already is reported at once, as the
// system's poll would; otherwise the test clock moves on by the time it
// would have slept (a millisecond at least) and nothing is ready.
struct TestIdle : IdleBackend {
    TestClock* clock = nullptr;
    int waits = 0;
    std::vector<int> lengths;  // the longest each wait was allowed to sleep
    int poll(pollfd* fds, std::size_t count, int timeout_ms) override;
};

// Closes the port a run that ended inside the door left open, before that
// run is forgotten (everything else goes with the run).
void close_port_left_open();

// A port the last run left open closed, then a fresh run object
// (begin_door_run: every layer's part as a run starts it), no hang-up
// signal; then the test clock, its idle backend and the caller's line
// installed, a caller with an hour and 24-line pages.
void reset_door_state(TestClock& clock, TestIdle& idle, HostLine& line);

}  // namespace quill::testing
