// How the door ends: every way out runs the restore hooks (the caller's line
// modes, the sysop's terminal, signal handling) and then unwinds to main with
// the exit status, so nothing of the door runs after it.
#pragma once

namespace quill {

struct DoorExit {
    int status;  // as given (-99 for a lost carrier); the BBS sees status & 0xFF
};

// Runs the restore hooks once, then throws DoorExit{status}. Never returns.
[[noreturn]] void end_process(int status);

// Registers a function that puts back something the door took. Hooks run in
// reverse order of registration, once, at end_process, at a fatal signal and
// at exit. They must be safe to run from a signal handler's context only if
// they say so; end_process runs them in normal context.
void add_restore_hook(void (*hook)());
void run_restore_hooks();

// The byte the BBS reads as the errorlevel.
inline int exit_status_byte(int status) {
    return status & 0xFF;
}

}  // namespace quill
