#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/line/fd_line.h"

namespace quill {

namespace {

// The socket the door connected; the line leaves descriptors open, so this
// one closes it when the line goes.
class TcpLine : public FdLine {
public:
    explicit TcpLine(int fd) : FdLine(fd, fd), fd_(fd) {}
    ~TcpLine() override {
        restore();
        close(fd_);
    }

private:
    int fd_;
};

}  // namespace

// BBS software that offers the caller on a local socket: the door connects.
std::unique_ptr<HostLine> open_tcp_line(const std::string& host, const std::string& port,
                                        std::string* why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        if (why != nullptr) *why = "tcp:" + host + ":" + port + ": " + gai_strerror(rc);
        return nullptr;
    }
    int fd = -1;
    int last_error = 0;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last_error = errno;
            continue;
        }
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
        last_error = errno;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    if (fd < 0) {
        if (why != nullptr) *why = "tcp:" + host + ":" + port + ": " + std::strerror(last_error);
        return nullptr;
    }
    // The door batches its output itself; what it flushes should leave now.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return usable_line(std::make_unique<TcpLine>(fd), "tcp:" + host + ":" + port, why);
}

}  // namespace quill
