// How the door ends: every way out runs the restore hooks (the caller's line
// modes, the sysop's terminal, signal handling). The run sequence returns its
// outcome; a way out from deep inside a wait (time, a lost carrier, the
// sysop's F8, a refused start) unwinds to the run sequence with it instead,
// so nothing of the door runs after it.
#pragma once

#include "model/run_outcome.h"

namespace quill {

struct DoorExit {
    RunOutcome outcome;
};

// Sends what is queued for the caller and the sysop, then runs the restore
// hooks once.
void close_process();
// close_process, then throws DoorExit{outcome}. Never returns.
[[noreturn]] void end_process(RunOutcome outcome);

// Registers a function that puts back something the door took. Hooks run in
// reverse order of registration, once, in normal context: in close_process
// (end_process and the run's own ends call it), or when main calls
// run_restore_hooks after the run or the watch command returns. They do not
// run at a fatal signal (add_fatal_signal_action, in host/os/fatal_signals.h, is
// for that) nor at exit (the sysop terminal registers its own exit handler).
void add_restore_hook(void (*hook)());
void run_restore_hooks();

// The byte the BBS reads as the errorlevel.
inline int exit_status_byte(int status) {
    return status & 0xFF;
}

}  // namespace quill
