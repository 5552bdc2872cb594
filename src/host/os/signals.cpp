/*
 * Swaps in the run's signal dispositions and later puts the earlier ones back. take_signal stores
 * what it replaces in the bound OsState, and put_back reinstalls it and clears the saved mark, so
 * a repeated put_back does nothing. The hang-up handler touches none of that record: it sets a
 * flag and wakes the idle wait, and normal code reads the flag later.
 */
#include "host/os/signals.h"

#include <signal.h>

#include "host/os/idle.h"
#include "host/os/os_state.h"
#include "host/os/process_exit.h"

namespace quill {

namespace {

// Signal-shared: set by the SIGHUP/SIGTERM handler, read by every line's
// carrier check.
namespace signal_shared {
volatile sig_atomic_t hangup_flag = 0;
}  // namespace signal_shared

using SavedAction = SignalsState::Saved;

SavedAction& saved_for(int sig) {
    auto& saved = os_state().signals.saved;
    for (SavedAction& s : saved)
        if (s.signal == sig) return s;
    return saved[0];
}

extern "C" void on_hangup(int) {
    signal_shared::hangup_flag = 1;
    wake_from_signal();
}

void take_signal(int sig, void (*handler)(int)) {
    SavedAction& s = saved_for(sig);
    struct sigaction act {};
    act.sa_handler = handler;
    sigemptyset(&act.sa_mask);
    // The handler wakes the idle wait through its pipe, even when the signal
    // comes just before the wait begins.
    act.sa_flags = 0;
    // Only the first take saves; a second would record the door's own handler as the one to
    // restore.
    if (!s.saved) {
        if (sigaction(sig, &act, &s.action) == 0) s.saved = true;
    } else {
        sigaction(sig, &act, nullptr);
    }
}

void put_back(int sig) {
    SavedAction& s = saved_for(sig);
    if (!s.saved) return;
    sigaction(sig, &s.action, nullptr);
    s.saved = false;
}

void restore_run_signals() {
    put_back(SIGPIPE);
    put_back(SIGHUP);
    put_back(SIGTERM);
}

void restore_interrupt_hook() {
    put_back(SIGINT);
}

}  // namespace

void install_signal_handling() {
    // Read before take_signal sets the mark, so a repeated install adds no second hook.
    bool first = !saved_for(SIGHUP).saved;
    open_signal_wake();
    take_signal(SIGPIPE, SIG_IGN);
    take_signal(SIGHUP, on_hangup);
    take_signal(SIGTERM, on_hangup);
    if (first) add_restore_hook(restore_run_signals);
}

void ignore_interrupt_signal() {
    // Taking SIGINT again after a restore adds the hook again; its extra run finds nothing saved.
    bool first = !saved_for(SIGINT).saved;
    take_signal(SIGINT, SIG_IGN);
    if (first) add_restore_hook(restore_interrupt_hook);
}

void restore_interrupt_signal() {
    put_back(SIGINT);
}

bool hangup_signalled() {
    return signal_shared::hangup_flag != 0;
}

void clear_hangup_signal() {
    signal_shared::hangup_flag = 0;
}

}  // namespace quill
