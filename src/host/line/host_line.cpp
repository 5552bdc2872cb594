/*
 * Keeps the run's current caller line and its end deadline in the bound LineState, and turns the
 * QUILL_LINE setting into an open line. The accessors hold a plain pointer and take no ownership;
 * the opener hands its line back as a unique_ptr, and installing it is a separate call. Once a
 * deadline is set, drains made here are shortened to the time left before it.
 */
#include "host/line/host_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/line/fd_line.h"
#include "host/line/line_state.h"
#include "host/os/clock.h"
#include "host/os/idle.h"

namespace quill {

HostLine* host_line() {
    return line_state().line;
}

void set_host_line(HostLine* line) {
    line_state().line = line;
}

ScreenSize caller_screen_size() {
    HostLine* line = host_line();
    return line != nullptr ? line->screen_size() : ScreenSize{};
}

// The allowance is worked out after the hooks have run, so time they spend counts against the
// end's deadline.
bool drain_host_line(int max_ms) {
    run_flush_hooks();
    HostLine* line = host_line();
    return line == nullptr || line->drain(line_wait_allowed(max_ms));
}

void limit_line_waits(int64_t deadline_ms) {
    int64_t& deadline = line_state().end_deadline_ms;
    // Negative means no deadline yet. With 5000 set, a later call with 8000 changes nothing, while
    // 3000 replaces it.
    if (deadline < 0 || deadline_ms < deadline) deadline = deadline_ms;
}

int64_t line_wait_deadline() {
    // Also asked by a line's restore at exit, when no run may be bound.
    const LineState* state = bound_line_state();
    return state != nullptr ? state->end_deadline_ms : -1;
}

int line_wait_allowed(int max_ms) {
    const int64_t deadline = line_wait_deadline();
    if (deadline < 0) return max_ms;
    const int64_t left = std::max<int64_t>(0, deadline - clock().monotonic_ms());
    // A negative max_ms sets no limit of its own, so the time left is used, capped to fit an int.
    // With the deadline at 10000 and the clock at 9400, a max_ms of 5000 gives 600.
    return max_ms < 0 ? static_cast<int>(std::min<int64_t>(left, INT32_MAX))
                      : static_cast<int>(std::min<int64_t>(left, max_ms));
}

namespace {

// The N of "fd:N"; -1 with the reason in why when it is no descriptor number.
int descriptor_number(const std::string& named, std::string& why) {
    // Callers must have matched the "fd:" prefix first.
    std::string digits = named.substr(3);
    char* end = nullptr;
    long fd = std::strtol(digits.c_str(), &end, 10);
    // A bare "fd:" leaves end on the terminator, so emptiness needs its own test. The upper bound
    // also catches strtol's overflow result and keeps the cast to int lossless.
    if (digits.empty() || *end != '\0' || fd < 0 || fd > 1'000'000) {
        why = named + ": not a descriptor number";
        return -1;
    }
    return static_cast<int>(fd);
}

}  // namespace

std::string check_named_descriptor(const std::string& named) {
    if (named.rfind("fd:", 0) != 0) return std::string();
    std::string why;
    const int fd = descriptor_number(named, why);
    if (fd < 0) return "QUILL_LINE=" + why;
    struct stat st {};
    const std::string which = "QUILL_LINE=" + named + ": descriptor " + std::to_string(fd);
    if (fstat(fd, &st) != 0) {
        if (errno == EBADF) return which + " is not open (the BBS handed over no such descriptor)";
        return which + ": " + std::strerror(errno);
    }
    if (S_ISREG(st.st_mode)) return which + " is a regular file, not the caller's line";
    if (S_ISDIR(st.st_mode)) return which + " is a directory, not the caller's line";
    return std::string();
}

std::unique_ptr<HostLine> open_host_line_from_env(const std::string& named, std::string* why) {
    if (named.empty() || named == "stdio") return open_stdio_line(why);
    if (named.rfind("fd:", 0) == 0) {
        std::string reason;
        const int fd = descriptor_number(named, reason);
        if (fd < 0) {
            if (why != nullptr) *why = reason;
            return nullptr;
        }
        return open_fd_line(fd, why);
    }
    if (named.rfind("tcp:", 0) == 0) {
        // tcp:HOST:PORT; the port follows the last colon, and a bracketed
        // host ("[::1]") may hold colons of its own.
        std::string rest = named.substr(4);
        std::size_t colon = rest.rfind(':');
        // Refuses a missing colon, an empty host and an empty port.
        if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
            if (why != nullptr) *why = named + ": expected tcp:HOST:PORT";
            return nullptr;
        }
        std::string host = rest.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        return open_tcp_line(host, rest.substr(colon + 1), why);
    }
    // Whatever matched no form above is taken as a device path, a mistyped prefix included.
    return open_serial_line(named, why);
}

}  // namespace quill
