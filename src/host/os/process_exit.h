// How the process puts back what the door took: every end of a run runs the
// restore hooks once (the caller's line modes, the sysop's terminal, signal
// handling), after what is still queued has gone out.
#pragma once

namespace quill {

// Sends what is queued for the caller and the sysop, then runs the restore
// hooks once.
void close_process();

// Registers a function that puts back something the door took. Hooks run in
// reverse order of registration, once, in normal context: in close_process
// (the run's end calls it), or when main calls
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
