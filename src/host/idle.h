// Every wait of the door (for a key, a clock tick, the modem) ends up here:
// pending output is flushed, then the process sleeps until input may have
// arrived or the time is up. Nothing spins.
#pragma once

namespace quill {

struct IdleBackend {
    virtual ~IdleBackend() = default;
    // Sleep at most max_ms, returning early when the caller's line or the
    // sysop's keyboard has input (or the backend cannot tell).
    virtual void wait(int max_ms) = 0;
    // Sleep the whole time whatever arrives (waits that are not for input).
    virtual void sleep(int ms) { wait(ms); }
};

// The system backend polls the descriptors registered below; tests install
// one that advances a TestClock instead.
void set_idle_backend(IdleBackend* backend);  // nullptr: the poll() backend
void add_idle_fd(int fd);                     // watched for input by the poll() backend
void remove_idle_fd(int fd);

// Run before every wait (and at exit): flush the caller's line, refresh the
// sysop's terminal.
void add_flush_hook(void (*hook)());
void run_flush_hooks();

// Flush, then wait at most max_ms.
void idle_wait(int max_ms);
// Flush, then sleep ms even if input arrives meanwhile (a lock wait, say).
void idle_sleep(int ms);

// How many waits have run so far: input that was not there before a wait
// may be there after it.
unsigned idle_wait_count();

}  // namespace quill
