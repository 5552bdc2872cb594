#include "host/watch/watch_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/os/fatal_signals.h"
#include "host/os/whole_io.h"

namespace quill {

namespace {

// A whole-screen frame is 4008 bytes with its header, so four of them, 16032 bytes, come in just
// under this.
constexpr int SEND_ROOM = 16 * 1024;

bool make_address(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Signal-shared: the socket the fatal-signal action removes, with the lock
// file beside it. It is written only while fatal_path_armed is clear, so the
// handler never reads half a path.
namespace signal_shared {
char fatal_path[sizeof(sockaddr_un::sun_path)];
std::atomic<bool> fatal_path_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads it");
}  // namespace signal_shared

constexpr char SOCKET_SUFFIX[] = ".sock";
constexpr char LOCK_SUFFIX[] = ".lock";
static_assert(sizeof SOCKET_SUFFIX == sizeof LOCK_SUFFIX, "the lock's name is the socket's");

void remove_socket_at_death() {
    if (!signal_shared::fatal_path_armed.load()) return;
    unlink(signal_shared::fatal_path);
    // The lock file's name is the socket's with its own suffix.
    char lock_path[sizeof signal_shared::fatal_path];
    std::size_t n = 0;
    while (n + 1 < sizeof lock_path && signal_shared::fatal_path[n] != '\0') {
        lock_path[n] = signal_shared::fatal_path[n];
        ++n;
    }
    lock_path[n] = '\0';
    const std::size_t suffix = sizeof LOCK_SUFFIX - 1;
    if (n < suffix) return;
    for (std::size_t i = 0; i < suffix; ++i)
        lock_path[n - suffix + i] = LOCK_SUFFIX[i];
    unlink(lock_path);
}

}  // namespace

std::string serve_node_socket(const std::string& base, int node, const std::string& bbs_directory,
                              NodeSocket& out) {
    out = NodeSocket{};
    const std::string path = base + SOCKET_SUFFIX;
    sockaddr_un addr{};
    if (!make_address(path, addr)) return path + ": the path is too long for a socket";

    const std::string lock_path = base + LOCK_SUFFIX;
    int lock_fd = -1;
    // A door that ends removes its lock file while it still holds the lock:
    // a lock taken on a file no longer under the name is given up, and the
    // name opened again.
    for (int tries = 0; lock_fd < 0; ++tries) {
        lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_fd < 0) return lock_path + ": " + std::strerror(errno);
        if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            close(lock_fd);
            if (why == EWOULDBLOCK)
                return "node " + std::to_string(node) + " is already served by another door";
            return lock_path + ": " + std::strerror(why);
        }
        struct stat held {};
        struct stat named {};
        const bool same = fstat(lock_fd, &held) == 0 && lstat(lock_path.c_str(), &named) == 0 &&
                          held.st_dev == named.st_dev && held.st_ino == named.st_ino;
        if (!same) {
            close(lock_fd);
            lock_fd = -1;
            if (tries == 8) return lock_path + ": it keeps being replaced";
        }
    }

    // Which BBS this node's door serves, for the listing; a lock file that
    // cannot say so costs only that column. Just opened, the descriptor is at
    // the file's start.
    if (ftruncate(lock_fd, 0) == 0) write_all(lock_fd, bbs_directory.data(), bbs_directory.size());

    // With the lock held, a socket left there is a dead door's.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        const std::string why = path + ": " + std::strerror(errno);
        close(lock_fd);
        return why;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        close(lock_fd);
        return std::string("socket: ") + std::strerror(errno);
    }
    // The socket is born with mode 0600: nobody can connect in between.
    const mode_t old_mask = umask(0177);
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int bind_errno = errno;
    umask(old_mask);
    if (bound != 0 || listen(fd, 8) != 0) {
        const std::string why = path + ": " + std::strerror(bound != 0 ? bind_errno : errno);
        close(fd);
        close(lock_fd);
        if (bound == 0) unlink(path.c_str());
        return why;
    }
    chmod(path.c_str(), 0600);
    out.listen_fd = fd;
    out.lock_fd = lock_fd;
    out.path = path;
    out.lock_path = lock_path;
    return std::string();
}

std::string served_bbs_directory(const std::string& base) {
    const int fd =
        open((base + LOCK_SUFFIX).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::string();
    char buf[4096];
    const ssize_t n = pread(fd, buf, sizeof buf, 0);
    close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

void close_node_socket(NodeSocket& s) {
    if (s.listen_fd >= 0) {
        unlink(s.path.c_str());
        close(s.listen_fd);
    }
    // Removed while it is still held: no door locks the old file after it.
    if (s.lock_fd >= 0) {
        unlink(s.lock_path.c_str());
        close(s.lock_fd);
    }
    s = NodeSocket{};
}

int accept_connection(int listen_fd, uid_t& peer_uid) {
    for (;;) {
        const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return -1;
        }
        if (!socket_peer_uid(fd, peer_uid)) {
            close(fd);
            continue;
        }
        // Room for a few frames only: a watcher that falls behind gets the
        // newest screen soon instead of a long backlog of old ones.
        const int room = SEND_ROOM;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        return fd;
    }
}

bool peer_may_watch(uid_t peer_uid) {
    return peer_uid == geteuid() || peer_uid == 0;
}

bool socket_peer_uid(int fd, uid_t& uid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    uid = cred.uid;
    return true;
}

int connect_node_socket(const std::string& path, std::string& why) {
    sockaddr_un addr{};
    if (!make_address(path, addr)) {
        why = "the path is too long for a socket";
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = std::strerror(errno);
        return -1;
    }
    int r;
    do {
        r = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        // Refused means the socket file is there but nothing listens on it, as after a door that
        // died.
        why = errno == ECONNREFUSED ? "no door is serving it" : std::strerror(errno);
        close(fd);
        return -1;
    }
    return fd;
}

void close_watch_connection(int fd) {
    close(fd);
}

// True with bytes left in out means the socket is full. The rest may start in the middle of a
// frame, so new frames go behind it: if 1000 of 4008 bytes are taken, the next call starts with
// the remaining 3008.
bool send_available(int fd, std::string& out) {
    while (!out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE;
        // MSG_DONTWAIT also covers the watcher's blocking socket.
        const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
    return true;
}

long receive_available(int fd, uint8_t* buf, std::size_t max) {
    for (;;) {
        const ssize_t n = recv(fd, buf, max, MSG_DONTWAIT);
        if (n > 0) return static_cast<long>(n);
        // recv reports the end of the stream as 0, which this function uses for nothing there yet,
        // so it becomes -1. For the same reason max must not be 0.
        if (n == 0) return -1;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

namespace {

bool wait_for(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    // poll reports a hang-up or an error unasked, so true can also mean an ended connection.
    return r > 0;
}

}  // namespace

bool wait_readable(int fd, int ms) {
    return wait_for(fd, POLLIN, ms);
}

bool wait_writable(int fd, int ms) {
    return wait_for(fd, POLLOUT, ms);
}

void remove_socket_at_fatal_signal(const std::string& path) {
    if (path.size() >= sizeof signal_shared::fatal_path) return;
    signal_shared::fatal_path_armed.store(false);
    std::memcpy(signal_shared::fatal_path, path.c_str(), path.size() + 1);
    signal_shared::fatal_path_armed.store(true);
    add_fatal_signal_action(remove_socket_at_death);
}

void forget_socket_at_fatal_signal() {
    // Disarmed first, so the action does nothing even if a signal arrives before it is removed.
    signal_shared::fatal_path_armed.store(false);
    remove_fatal_signal_action(remove_socket_at_death);
}

}  // namespace quill
