/*
 * Opens the line to the caller as QUILL_LINE names it and gives the host layer access to the
 * current one. Opening passes ownership out and does not install the line; set_host_line does
 * that, storing a plain pointer that must stay valid while set.
 */
#include "host/host_line.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/fd_line.h"
#include "host/host_state.h"
#include "host/idle.h"

namespace quill {

HostLine* host_line() {
    return host_state().line;
}

void set_host_line(HostLine* line) {
    host_state().line = line;
}

ScreenSize caller_screen_size() {
    HostLine* line = host_line();
    return line != nullptr ? line->screen_size() : ScreenSize{};
}

bool drain_host_line(int max_ms) {
    // The hooks run even without a line, and having no line counts as drained.
    run_flush_hooks();
    HostLine* line = host_line();
    return line == nullptr || line->drain(max_ms);
}

std::unique_ptr<HostLine> open_host_line_from_env(std::string* why) {
    const char* value = std::getenv("QUILL_LINE");
    std::string named = value != nullptr ? value : "";
    if (named.empty() || named == "stdio") return open_stdio_line(why);
    if (named.rfind("fd:", 0) == 0) {
        std::string digits = named.substr(3);
        char* end = nullptr;
        long fd = std::strtol(digits.c_str(), &end, 10);
        // An empty number would parse as 0 and select standard input; "7x" stops at the x. The
        // upper bound also keeps the cast to int exact.
        if (digits.empty() || *end != '\0' || fd < 0 || fd > 1'000'000) {
            if (why != nullptr) *why = named + ": not a descriptor number";
            return nullptr;
        }
        return open_fd_line(static_cast<int>(fd), why);
    }
    if (named.rfind("tcp:", 0) == 0) {
        // tcp:HOST:PORT; the port follows the last colon, and a bracketed
        // host ("[::1]") may hold colons of its own.
        std::string rest = named.substr(4);
        std::size_t colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == rest.size()) {
            if (why != nullptr) *why = named + ": expected tcp:HOST:PORT";
            return nullptr;
        }
        std::string host = rest.substr(0, colon);
        // "[::1]:23" splits at its last colon into "[::1]" and "23", and the host becomes "::1".
        if (host.size() > 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        return open_tcp_line(host, rest.substr(colon + 1), why);
    }
    // Any other value is taken whole as the serial line's name.
    return open_serial_line(named, why);
}

}  // namespace quill
