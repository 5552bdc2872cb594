#include "host/line/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/os/clock.h"
#include "host/os/idle.h"
#include "host/os/os_state.h"
#include "host/os/signals.h"

namespace quill {

namespace {

bool is_socket(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// 0, or the errno of the call that failed.
int set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    if (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return errno;
    return 0;
}

// The longest the line's restore waits for the last output.
constexpr int RESTORE_DRAIN_MS = 5000;

int64_t now_ms() {
    return clock().monotonic_ms();
}

bool same_terminal(int a, int b) {
    struct stat sa {
    }, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

}  // namespace

FdLine::FdLine(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
    out_is_socket_ = is_socket(out_fd);
    // Both flags are read before either is changed: the two descriptors may
    // share one open file (a socket passed as standard input and output).
    // A line left blocking would stop the whole door on a caller who does
    // not read: the first failure is what keeps the line from opening.
    in_flags_ = fcntl(in_fd, F_GETFL);
    if (in_flags_ < 0) open_errno_ = errno;
    out_flags_ = fcntl(out_fd, F_GETFL);
    if (out_flags_ < 0 && open_errno_ == 0) open_errno_ = errno;
    if (open_errno_ == 0) open_errno_ = set_nonblocking(in_fd);
    if (open_errno_ == 0) open_errno_ = set_nonblocking(out_fd);
    add_wait_source(&output_watch_);
}

FdLine::~FdLine() {
    restore();
    remove_wait_source(&output_watch_);
}

void FdLine::note_refused() {
    if (stall_timer_ != 0) return;
    stall_timer_state_ = &os_state().idle;
    stall_timer_ = add_timer(
        clock().monotonic_ms() + LINE_STALL_LIMIT_MS,
        [this] {
            stall_timer_ = 0;
            stalled_out_ = true;
            lose_carrier();
        },
        TimerWaits::every_wait);
}

void FdLine::note_taken() {
    stop_stall_clock();
}

void FdLine::stop_stall_clock() {
    // Only in the wait it was set in: another run's may hold the same id.
    OsState* bound = bound_os_state();
    if (stall_timer_ != 0 && bound != nullptr && &bound->idle == stall_timer_state_)
        cancel_timer(stall_timer_);
    stall_timer_ = 0;
}

void FdLine::make_terminals_raw() {
    int fds[2] = {in_fd_, out_fd_};
    for (int i = 0; i < 2; ++i) {
        int fd = fds[i];
        if (!isatty(fd)) continue;
        if (i == 1 && terminals_[0].fd >= 0 && same_terminal(fd, terminals_[0].fd)) continue;
        termios modes{};
        if (tcgetattr(fd, &modes) != 0) continue;
        terminals_[i].fd = fd;
        terminals_[i].modes = modes;
        cfmakeraw(&modes);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &modes);
    }
}

std::size_t FdLine::read(uint8_t* buf, std::size_t max) {
    if (!alive_ || max == 0) return 0;
    // The UART shows input at every status read, a few for each byte the
    // door sends; between two waits the host is asked at most once a
    // millisecond, so that a screen does not cost thousands of empty reads.
    if (idle_wait_count() == empty_read_wait_ && now_ms() - empty_read_ms_ < 1) return 0;
    for (;;) {
        ssize_t n = ::read(in_fd_, buf, max);
        if (n > 0) return static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            empty_read_wait_ = idle_wait_count();
            empty_read_ms_ = now_ms();
            return 0;
        }
        // End of file, a reset, a hung-up pty (EIO): the caller is gone.
        alive_ = false;
        return 0;
    }
}

void FdLine::write_some() {
    const std::size_t before = sent_;
    while (alive_ && sent_ < pending_.size()) {
        const char* data = pending_.data() + sent_;
        std::size_t n = pending_.size() - sent_;
        ssize_t done =
            out_is_socket_ ? ::send(out_fd_, data, n, MSG_NOSIGNAL) : ::write(out_fd_, data, n);
        if (done > 0) {
            sent_ += static_cast<std::size_t>(done);
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            refused_ = true;
            break;
        }
        // EPIPE, ECONNRESET, EIO: nobody is reading any more.
        alive_ = false;
    }
    if (!alive_ || sent_ == pending_.size()) {
        pending_.clear();
        sent_ = 0;
        stop_stall_clock();
        return;
    }
    // Still pending: the stall runs from the last byte the line took.
    if (sent_ > before) note_taken();
    note_refused();
    if (sent_ > FLUSH_AT) {
        pending_.erase(0, sent_);
        sent_ = 0;
    }
}

void FdLine::write(const uint8_t* data, std::size_t n) {
    if (!alive_ || restored_) return;
    n = std::min(n, QUEUE_LIMIT - std::min(QUEUE_LIMIT, queued()));
    pending_.append(reinterpret_cast<const char*>(data), n);
    // Once refused, the kernel is asked again when a wait sees room, not
    // for every byte queued meanwhile.
    if (queued() >= FLUSH_AT && !refused_) flush();
}

void FdLine::flush() {
    if (queued() == 0) return;
    ++flushes_;
    refused_ = false;
    write_some();
}

bool FdLine::can_write() {
    if (queued() >= HIGH_WATER && !refused_) write_some();
    return queued() < HIGH_WATER;
}

bool FdLine::carrier() {
    return alive_ && !hangup_signalled();
}

bool FdLine::kernel_queue_empty() {
    // Bytes a socket has not had taken (or acknowledged) yet, or a terminal
    // has not sent yet; a pipe cannot tell, and written is all it needs.
    int queued_bytes = 0;
    if (ioctl(out_fd_, TIOCOUTQ, &queued_bytes) != 0) return true;
    return queued_bytes <= 0;
}

bool FdLine::write_out(int64_t until) {
    refused_ = false;
    write_some();
    while (alive_ && queued() > 0) {
        int64_t left = until - now_ms();
        if (left <= 0) return false;
        pollfd p{out_fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return false;
        // It waited all that was left, whatever the clock in use says.
        if (ready == 0) return false;
        refused_ = false;
        write_some();
    }
    return true;
}

bool FdLine::drain(int max_ms) {
    const int64_t until = now_ms() + max_ms;
    if (!write_out(until)) return false;
    if (!alive_) return true;
    // The kernel reports no event when its queue empties: look again after
    // a short sleep, each longer than the last, at most 20 ms.
    int64_t napped = 0;
    for (int nap = 1; !kernel_queue_empty(); nap = std::min(nap * 2, 20)) {
        int64_t left = std::min<int64_t>(until - now_ms(), max_ms - napped);
        if (left <= 0) return false;
        const int64_t this_nap = std::min<int64_t>(nap, left);
        poll(nullptr, 0, static_cast<int>(this_nap));
        napped += this_nap;
    }
    return true;
}

void FdLine::restore() {
    if (restored_) return;
    restored_ = true;
    // What the door said last reaches the caller before the BBS takes over,
    // as far as the end's deadline lets it; the rest is dropped, since the
    // descriptor goes back to blocking and nothing may write to it then.
    if (!hangup_signalled()) write_out(now_ms() + line_wait_allowed(RESTORE_DRAIN_MS));
    pending_.clear();
    sent_ = 0;
    stop_stall_clock();
    for (int i = 1; i >= 0; --i) {
        if (terminals_[i].fd >= 0) tcsetattr(terminals_[i].fd, TCSANOW, &terminals_[i].modes);
        terminals_[i].fd = -1;
    }
    if (out_flags_ >= 0) fcntl(out_fd_, F_SETFL, out_flags_);
    if (in_flags_ >= 0) fcntl(in_fd_, F_SETFL, in_flags_);
}

std::unique_ptr<HostLine> usable_line(std::unique_ptr<FdLine> line, const std::string& what,
                                      std::string* why) {
    const int err = line->open_errno();
    if (err == 0) return line;
    if (why != nullptr) *why = what + ": " + std::strerror(err);
    return nullptr;
}

}  // namespace quill
