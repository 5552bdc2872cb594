// What the operating-system services keep between calls in one run: the
// clock and the file system calls a test may replace, the idle wait (descriptors, sources, hooks,
// timers, its self-pipe), the restore hooks and the signal dispositions to
// put back. The door's run object holds one and binds it; os_state() is the
// one way to it. What signal handlers reach stays outside, in each file's
// signal_shared block.
#pragma once

#include <vector>

#include "host/os/clock.h"
#include "host/os/idle.h"
#include "host/os/signals.h"
#include "host/os/system_calls.h"

namespace quill {

struct OsState {
    OsState() = default;
    OsState(const OsState&) = delete;
    OsState& operator=(const OsState&) = delete;

    ClockState clock;                         // clock.cpp: set_clock
    IdleState idle;                           // idle.cpp
    std::vector<void (*)()> restore_hooks;    // process_exit.cpp: add_restore_hook
    SignalsState signals;                     // signals.cpp: the dispositions to put back
    SystemCalls calls = real_system_calls();  // system_calls.cpp: set_system_calls
};

// The bound record. Every entry point binds one first (the door's run object
// does when it is made); calling this with none bound is a fault of the
// program and ends it.
OsState& os_state();
// The bound record, or nullptr: for what may run after the last run went.
OsState* bound_os_state();
void bind_os_state(OsState* state);
// Clears the binding only when it is this record.
void unbind_os_state(const OsState* state);

}  // namespace quill
