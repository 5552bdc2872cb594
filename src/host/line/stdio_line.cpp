#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "host/line/fd_line.h"

namespace quill {

namespace {

bool fd_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

std::string reason(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

// Standard input and output, as BBS software hands a native door its caller:
// a socket, a pair of pipes or a pty. A pty goes raw for the run, so Enter
// arrives as 0x0D and nothing is echoed by the host.
std::unique_ptr<HostLine> open_stdio_line(std::string* why) {
    if (!fd_open(STDIN_FILENO) || !fd_open(STDOUT_FILENO)) {
        if (why != nullptr) *why = reason("standard input or output");
        return nullptr;
    }
    auto line = std::make_unique<FdLine>(STDIN_FILENO, STDOUT_FILENO);
    if (line->open_errno() != 0)
        return usable_line(std::move(line), "standard input or output", why);
    line->make_terminals_raw();
    return line;
}

// A descriptor the BBS passed down (a socket handle), read and written.
std::unique_ptr<HostLine> open_fd_line(int fd, std::string* why) {
    if (fd < 0 || !fd_open(fd)) {
        errno = EBADF;
        if (why != nullptr) *why = reason(("fd:" + std::to_string(fd)).c_str());
        return nullptr;
    }
    auto line = std::make_unique<FdLine>(fd, fd);
    if (line->open_errno() != 0)
        return usable_line(std::move(line), "fd:" + std::to_string(fd), why);
    line->make_terminals_raw();
    return line;
}

}  // namespace quill
