// The signals a door on Linux meets: SIGPIPE is ignored (a failed write is a
// lost carrier), SIGHUP and SIGTERM take the carrier away so that the next
// carrier check ends the run as a hang-up does, and SIGINT (the caller's or
// the sysop's Ctrl-C) does nothing while the door runs.
#pragma once

#include <signal.h>

namespace quill {

// SIGPIPE, SIGHUP and SIGTERM for the whole run; restored at every exit.
void install_signal_handling();
// SIGINT ignored until restore_interrupt_signal (or the exit) puts back
// what was there before.
void ignore_interrupt_signal();
void restore_interrupt_signal();

// A SIGHUP or SIGTERM has arrived: every host line reports its carrier gone.
bool hangup_signalled();
// Forgets an earlier hang-up signal (for tests).
void clear_hangup_signal();

// The dispositions the run took, to be put back (os_state().signals).
struct SignalsState {
    struct Saved {
        int signal;
        struct sigaction action;
        bool saved;
    };
    Saved saved[4] = {
        {SIGPIPE, {}, false}, {SIGHUP, {}, false}, {SIGTERM, {}, false}, {SIGINT, {}, false}};
};

}  // namespace quill
