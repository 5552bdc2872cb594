// Every wait of the door (for a key, a clock tick, the modem) ends up here:
// pending output is flushed, then the process sleeps in one poll() on every
// descriptor that can wake it until one is ready or the caller's deadline
// has come. Nothing spins, and nothing wakes the door between deadlines.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quill {

// The one replaceable step of a wait: the sleep itself. As poll(2): sleep
// at most timeout_ms (no limit when negative) until one of fds is ready,
// set their revents and return how many are (0: the time ran out; count 0:
// a plain sleep). Everything around it (the descriptors asked, the wake
// pipe, the sources' ready(), the hooks and the timers) is the wait's own.
struct IdleBackend {
    virtual ~IdleBackend() = default;
    virtual int poll(pollfd* fds, std::size_t count, int timeout_ms) = 0;
};

// The system's poll() unless a test installs one that advances a TestClock.
void set_idle_backend(IdleBackend* backend);  // nullptr: the system's poll()

// A descriptor that joins the wait. Before every wait the source says what
// should end it now (events 0 or fd -1: nothing this time), so a line asks
// for POLLOUT only while it holds output the kernel would not take. After a
// wait in which its descriptor reported something, ready() gets the events.
// What no descriptor reports (a modem's carrier) is a timer's to look at.
struct WaitSource {
    virtual ~WaitSource() = default;
    virtual int wait_fd() = 0;
    virtual short wait_events() { return POLLIN; }
    virtual void ready(short /*revents*/) {}
};
void add_wait_source(WaitSource* source);
void remove_wait_source(WaitSource* source);  // safe from inside ready()

// Shorthand for a descriptor watched for input only.
void add_idle_fd(int fd);
void remove_idle_fd(int fd);

// Run before every wait (and at exit): flush the caller's line, refresh the
// sysop's terminal.
void add_flush_hook(void (*hook)());
void run_flush_hooks();
// For a flush hook that took input the door has not looked at yet (a
// watcher's keys read from its socket): the wait that follows returns at
// once instead of sleeping on it.
void skip_next_sleep();
// Run after every wait: whatever woke it reaches the device models (and
// their interrupt handlers) there, whoever waited.
void add_wake_hook(void (*hook)());

// A signal handler's way to end the current (or the next) wait at once;
// async-signal-safe. open_signal_wake() must have run first, before the
// handler was installed.
void open_signal_wake();
void wake_from_signal();

// The run's deadlines, each a timer on the monotonic clock (clock()'s
// monotonic_ms, so a wall-clock step moves none). A wait sleeps no longer
// than the nearest timer it serves and then runs the ones that are due,
// nearest first (equal deadlines in the order they were set). Callbacks may
// set and cancel timers; one set meanwhile waits for the next turn. A door
// timer may end the run, so only the key waits (the door's, which call
// run_due_timers themselves) serve it; a host timer is safe in any wait.
enum class TimerWaits : uint8_t { every_wait, key_waits };
struct IdleTimer {
    int id = 0;
    int64_t due_ms = 0;
    uint64_t order = 0;  // when it was set, for equal deadlines
    TimerWaits waits = TimerWaits::key_waits;
    std::function<void()> callback;
};
// The timer's id (never 0); cancel_timer(0) or of a timer gone does nothing.
int add_timer(int64_t due_ms, std::function<void()> callback,
              TimerWaits waits = TimerWaits::key_waits);
void cancel_timer(int id);
// Cancels *id and sets it again at due_ms (*id becomes the new one).
void rearm_timer(int* id, int64_t due_ms, std::function<void()> callback,
                 TimerWaits waits = TimerWaits::key_waits);
// Milliseconds until the nearest timer a wait of that kind serves (0: due;
// negative: none). key_waits serve every timer.
int64_t ms_until_timer(TimerWaits served);
void run_due_timers(TimerWaits served);

// Flush, then wait at most max_ms (no limit when negative) or until the
// nearest timer of every wait, which it runs when due.
void idle_wait(int max_ms);
// Flush, then sleep ms even if input arrives meanwhile (a lock wait, say).
void idle_sleep(int ms);

// How many waits have run so far: input that was not there before a wait
// may be there after it.
unsigned idle_wait_count();

// What the waits of one run keep (os_state().idle). Its self-pipe is its
// own: it closes the pipe when it goes, and signal handlers are pointed at
// the pipe of the record that opened one last.
struct IdleState {
    IdleState() = default;
    IdleState(const IdleState&) = delete;
    IdleState& operator=(const IdleState&) = delete;
    ~IdleState();

    IdleBackend* chosen = nullptr;  // set_idle_backend; nullptr: poll()
    std::vector<int> fds;           // add_idle_fd
    std::vector<WaitSource*> sources;
    std::vector<void (*)()> flush_hooks;
    std::vector<void (*)()> wake_hooks;
    std::vector<IdleTimer> timers;  // by deadline, then by order
    int last_timer_id = 0;
    uint64_t timer_order = 0;
    unsigned wait_count = 0;
    bool skip_sleep = false;  // skip_next_sleep, for this wait only
    int wake_read = -1;       // open_signal_wake
    int wake_write = -1;
};

}  // namespace quill
