#include "host/os/idle.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/os/clock.h"
#include "host/os/os_state.h"

namespace quill {

namespace {

// Signal-shared: the write end of the self-pipe a signal handler wakes the
// wait through (a signal that arrives just before poll() still ends it).
// Set only in normal context; -1 while no pipe is open.
namespace signal_shared {
std::atomic<int> wake_write{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads it");
}  // namespace signal_shared

IdleState& idle() {
    return os_state().idle;
}

void add_hook(std::vector<void (*)()>& hooks, void (*hook)()) {
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

void drain_wake_pipe(int fd) {
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

int shorter(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// The system's poll(), or the one a test installed.
int poll_through(IdleState& s, pollfd* fds, std::size_t count, int timeout_ms) {
    if (s.chosen != nullptr) return s.chosen->poll(fds, count, timeout_ms);
    return poll(fds, count, timeout_ms < 0 ? -1 : timeout_ms);
}

// One poll on the wake pipe, the plain descriptors and every source that
// wants something now, then the wake-ups handed to whoever asked.
void poll_wait(IdleState& s, int max_ms) {
    std::vector<pollfd> fds;
    std::vector<WaitSource*> asked;  // the source of each entry past the plain ones
    if (s.wake_read >= 0) fds.push_back(pollfd{s.wake_read, POLLIN, 0});
    for (int fd : s.fds)
        fds.push_back(pollfd{fd, POLLIN, 0});
    const std::size_t first_source = fds.size();
    const int timeout = max_ms;
    for (WaitSource* source : s.sources) {
        const int fd = source->wait_fd();
        const short events = source->wait_events();
        if (fd < 0 || events == 0) continue;
        fds.push_back(pollfd{fd, events, 0});
        asked.push_back(source);
    }
    if (poll_through(s, fds.data(), fds.size(), timeout) <= 0) return;
    for (std::size_t i = 0; i < first_source; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == s.wake_read) {
            drain_wake_pipe(s.wake_read);
        } else if (fds[i].revents & POLLNVAL) {
            // A descriptor closed under the wait would end every poll at once.
            remove_idle_fd(fds[i].fd);
        }
    }
    for (std::size_t i = first_source; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        WaitSource* source = asked[i - first_source];
        // An earlier ready() may have removed this source.
        const auto& live = s.sources;
        if (std::find(live.begin(), live.end(), source) != live.end())
            source->ready(fds[i].revents);
    }
}

bool serves(TimerWaits served, const IdleTimer& t) {
    return served == TimerWaits::key_waits || t.waits == TimerWaits::every_wait;
}

void after_wait(IdleState& s) {
    ++s.wait_count;
    // By index: a hook may add another.
    for (std::size_t i = 0; i < s.wake_hooks.size(); ++i)
        s.wake_hooks[i]();
}

}  // namespace

IdleState::~IdleState() {
    if (wake_read < 0) return;
    // Handlers must not write to a descriptor that is about to be closed.
    int mine = wake_write;
    signal_shared::wake_write.compare_exchange_strong(mine, -1);
    close(wake_read);
    close(wake_write);
}

void set_idle_backend(IdleBackend* b) {
    idle().chosen = b;
}

void add_wait_source(WaitSource* source) {
    auto& list = idle().sources;
    if (source != nullptr && std::find(list.begin(), list.end(), source) == list.end())
        list.push_back(source);
}

void remove_wait_source(WaitSource* source) {
    auto& list = idle().sources;
    list.erase(std::remove(list.begin(), list.end(), source), list.end());
}

void add_idle_fd(int fd) {
    auto& fds = idle().fds;
    if (fd >= 0 && std::find(fds.begin(), fds.end(), fd) == fds.end()) fds.push_back(fd);
}

void remove_idle_fd(int fd) {
    auto& fds = idle().fds;
    fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
}

void add_flush_hook(void (*hook)()) {
    add_hook(idle().flush_hooks, hook);
}

void run_flush_hooks() {
    for (auto hook : idle().flush_hooks)
        hook();
}

void skip_next_sleep() {
    idle().skip_sleep = true;
}

void add_wake_hook(void (*hook)()) {
    add_hook(idle().wake_hooks, hook);
}

void open_signal_wake() {
    IdleState& s = idle();
    if (s.wake_read < 0) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        s.wake_read = fds[0];
        s.wake_write = fds[1];
    }
    signal_shared::wake_write = s.wake_write;
}

void wake_from_signal() {
    const int saved = errno;
    const int fd = signal_shared::wake_write;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
    errno = saved;
}

int add_timer(int64_t due_ms, std::function<void()> callback, TimerWaits waits) {
    IdleState& s = idle();
    IdleTimer t;
    t.id = ++s.last_timer_id;
    if (t.id <= 0) t.id = s.last_timer_id = 1;  // after 2^31 timers
    t.due_ms = due_ms;
    t.order = s.timer_order++;
    t.waits = waits;
    t.callback = std::move(callback);
    // After every timer due no later: equal deadlines keep their order.
    auto at = std::upper_bound(s.timers.begin(), s.timers.end(), due_ms,
                               [](int64_t due, const IdleTimer& x) { return due < x.due_ms; });
    const int id = t.id;
    s.timers.insert(at, std::move(t));
    return id;
}

void cancel_timer(int id) {
    if (id == 0) return;
    auto& list = idle().timers;
    list.erase(
        std::remove_if(list.begin(), list.end(), [id](const IdleTimer& t) { return t.id == id; }),
        list.end());
}

void rearm_timer(int* id, int64_t due_ms, std::function<void()> callback, TimerWaits waits) {
    cancel_timer(*id);
    *id = add_timer(due_ms, std::move(callback), waits);
}

int64_t ms_until_timer(TimerWaits served) {
    for (const IdleTimer& t : idle().timers)
        if (serves(served, t)) return std::max<int64_t>(0, t.due_ms - clock().monotonic_ms());
    return -1;
}

void run_due_timers(TimerWaits served) {
    IdleState& s = idle();
    const int64_t now = clock().monotonic_ms();
    const uint64_t set_before = s.timer_order;
    // One at a time from the front: a callback may change the list (or end
    // the run) and the timer it ran is gone by then.
    for (;;) {
        auto due = std::find_if(s.timers.begin(), s.timers.end(), [&](const IdleTimer& t) {
            return t.due_ms <= now && t.order < set_before && serves(served, t);
        });
        if (due == s.timers.end()) return;
        std::function<void()> callback = std::move(due->callback);
        s.timers.erase(due);
        if (callback) callback();
    }
}

unsigned idle_wait_count() {
    return idle().wait_count;
}

void idle_wait(int max_ms) {
    IdleState& s = idle();
    // Only what this wait's own flush took counts.
    s.skip_sleep = false;
    run_flush_hooks();
    const int timer_ms =
        static_cast<int>(std::min<int64_t>(ms_until_timer(TimerWaits::every_wait), INT32_MAX));
    poll_wait(s, s.skip_sleep ? 0 : shorter(max_ms, timer_ms));
    after_wait(s);
    run_due_timers(TimerWaits::every_wait);
}

void idle_sleep(int ms) {
    IdleState& s = idle();
    run_flush_hooks();
    poll_through(s, nullptr, 0, std::max(0, ms));
    after_wait(s);
}

}  // namespace quill
