// The Unix-domain stream socket a door serves its console on, and the
// watcher's end of it. Every descriptor is close-on-exec; served
// connections are non-blocking, so the door never waits on a watcher.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quill {

struct NodeSocket {
    int listen_fd = -1;
    int lock_fd = -1;  // <base>.lock, locked for as long as the door serves
    std::string path;
    std::string lock_path;
};

// Takes the lock of node n's files at base (node_base_path; a live door
// holds it: then nothing is touched), writes the BBS directory into it for
// the watcher's listing, replaces a stale socket of a dead door, and listens
// on a socket of mode 0600. "" on success, else why not.
std::string serve_node_socket(const std::string& base, int node, const std::string& bbs_directory,
                              NodeSocket& out);
// The BBS directory a door wrote into the lock file at base; "" when it
// cannot be read.
std::string served_bbs_directory(const std::string& base);
// Closes and removes the socket, and removes the lock file before its lock
// goes with the descriptor.
void close_node_socket(NodeSocket& s);

// A waiting connection, non-blocking, with its peer's user; -1 when none.
int accept_connection(int listen_fd, uid_t& peer_uid);
// Only the door's own user and root may watch.
bool peer_may_watch(uid_t peer_uid);
bool socket_peer_uid(int fd, uid_t& uid);

// The watcher's connection (blocking); -1 with the reason in why.
int connect_node_socket(const std::string& path, std::string& why);
// Closes either end of a connection.
void close_watch_connection(int fd);

// Sends what the socket takes now and drops it from out; false when the
// connection is gone.
bool send_available(int fd, std::string& out);
// What has arrived: the byte count, 0 when nothing is there now, -1 when
// the connection has ended.
long receive_available(int fd, uint8_t* buf, std::size_t max);
// Waits at most ms for input on fd; true when there is some (or an end).
bool wait_readable(int fd, int ms);
// Waits at most ms until fd takes output; true when it does (or has ended).
bool wait_writable(int fd, int ms);

// A fatal signal (a crash, an abort) removes the socket and its lock file
// before the process dies; the restore hooks cover every other way out.
void remove_socket_at_fatal_signal(const std::string& path);
void forget_socket_at_fatal_signal();

}  // namespace quill
