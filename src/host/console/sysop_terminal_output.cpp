#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "host/console/sysop_terminal_record.h"
#include "host/os/clock.h"

namespace quill::sysop_tty {

// Takes everything ncurses has written so far.
void drain_curses_output() {
    if (term().pipe_read < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(term().pipe_read, buf, sizeof buf);
        if (n > 0) {
            term().pending.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

// As much of the pending output as the terminal takes now. A terminal that
// has gone away takes everything (it is lost).
void push_pending() {
    SysopTerminal& t = term();
    while (!t.pending.empty()) {
        const ssize_t n = write(t.out_fd, t.pending.data(), t.pending.size());
        if (n > 0) {
            t.pending.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        t.pending.clear();
        return;
    }
}

void pump_output() {
    drain_curses_output();
    push_pending();
}

// Only for leaving and for the shell: waits a bounded time for the terminal
// to take the rest.
void push_pending_waiting(int max_ms) {
    const int64_t deadline = clock().monotonic_ms() + max_ms;
    push_pending();
    while (!term().pending.empty()) {
        const int64_t left = deadline - clock().monotonic_ms();
        if (left <= 0) break;
        pollfd p{term().out_fd, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        push_pending();
    }
    term().pending.clear();
}

void send_now(const std::string& bytes) {
    term().pending += bytes;
    push_pending_waiting(LEAVE_WAIT_MS);
}

int PendingFrame::wait_fd() {
    return term().out_fd;
}

short PendingFrame::wait_events() {
    return !term().suspended && !term().pending.empty() ? POLLOUT : 0;
}

void PendingFrame::ready(short) {
    push_pending();
}

}  // namespace quill::sysop_tty
