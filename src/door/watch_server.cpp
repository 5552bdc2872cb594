#include "door/watch_server.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/time_watch.h"
#include "host/console/console_stream.h"
#include "host/console/local_keyboard.h"
#include "host/os/clock.h"
#include "host/os/idle.h"
#include "host/os/process_exit.h"
#include "host/os/run_directory.h"
#include "host/os/signals.h"
#include "model/door_session.h"
#include "pc/video_bios.h"

namespace quill {

namespace {

// WatchConnections that have not said what they want yet, and how long they may
// take to say it; more than this many waiting are closed at once.
constexpr std::size_t WAITING_MAX = 4;
constexpr int64_t HELLO_WAIT_MS = 3000;
// A listing answer that the other side does not take in this time is dropped.
constexpr int64_t ANSWER_WAIT_MS = 3000;
constexpr std::size_t KEYS_MAX = 64;
// Reads per service, so that a watcher flooding keys cannot keep the door here.
constexpr int READS_PER_SERVICE = 8;

WatchServer& server() {
    return door_run().watch;
}

int64_t now_ms() {
    return clock().monotonic_ms();
}

void close_connection(WatchConnection& c) {
    if (c.fd >= 0) {
        remove_idle_fd(c.fd);
        close_watch_connection(c.fd);
    }
    c = WatchConnection{};
}

WatchScreen current_screen() {
    const CellScreen& s = cell_screen();
    WatchScreen w;
    for (int row = 0; row < WATCH_ROWS; ++row)
        for (int col = 0; col < WATCH_COLS; ++col)
            w.cells[row][col] = s.cells[row][col];
    w.cursor_row = s.cursor_row < WATCH_ROWS ? s.cursor_row : WATCH_ROWS - 1;
    w.cursor_col = s.cursor_col < WATCH_COLS ? s.cursor_col : WATCH_COLS - 1;
    w.cursor_start = s.cursor_start;
    w.cursor_end = s.cursor_end;
    return w;
}

uint8_t new_bells() {
    const unsigned rung = cell_screen().bells_rung - server().bells_seen;
    server().bells_seen = cell_screen().bells_rung;
    return static_cast<uint8_t>(rung > 255 ? 255 : rung);
}

void drop_watcher() {
    if (!server().attached) return;
    close_connection(server().watcher);
    server().attached = false;
    server().keys.clear();
    if (local_keyboard() == &server().keyboard) set_local_keyboard(nullptr);
    // A shell in a watcher that is gone has ended as far as the door knows.
    if (server().shell_running) server().shell_ended = true;
    status_clock_viewers_changed();
}

void attach(WatchConnection& c) {
    server().watcher = std::move(c);
    c = WatchConnection{};
    server().attached = true;
    server().keys.clear();
    server().sent = current_screen();
    server().bells_seen = cell_screen().bells_rung;
    server().watcher.outbox = watch_screen(server().sent, 0);
    // The watcher is the sysop's keyboard while it is attached.
    if (local_keyboard() == nullptr) set_local_keyboard(&server().keyboard);
    status_clock_viewers_changed();
}

void answer(WatchConnection& c, const std::string& message) {
    c.outbox = message;
    c.deadline = now_ms() + ANSWER_WAIT_MS;
    remove_idle_fd(c.fd);  // nothing more is read from it
    server().answering.push_back(std::move(c));
    c = WatchConnection{};
}

WatchInfo node_info() {
    WatchInfo info;
    info.node = door_run().session.node;
    info.minutes_left = minutes_left_now();
    info.caller_name = door_run().session.caller_name.c_str();
    return info;
}

void take_connections() {
    for (;;) {
        uid_t peer = 0;
        const int fd = accept_connection(server().socket.listen_fd, peer);
        if (fd < 0) return;
        // Nobody else sees a byte of the screen.
        if (!peer_may_watch(peer) || server().waiting.size() >= WAITING_MAX) {
            close_watch_connection(fd);
            continue;
        }
        WatchConnection c;
        c.fd = fd;
        c.deadline = now_ms() + HELLO_WAIT_MS;
        add_idle_fd(fd);
        server().waiting.push_back(std::move(c));
    }
}

// Reads what has arrived into c's reader; false when c has ended or broken
// the framing.
bool read_into(WatchConnection& c) {
    uint8_t buf[4096];
    for (int i = 0; i < READS_PER_SERVICE; ++i) {
        const long n = receive_available(c.fd, buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) return true;
        if (!c.reader.feed(buf, static_cast<std::size_t>(n))) return false;
    }
    return true;
}

void serve_waiting() {
    const int64_t now = now_ms();
    for (WatchConnection& c : server().waiting) {
        bool keep = read_into(c) && now < c.deadline;
        WatchMessage m;
        if (keep && c.reader.next(m)) {
            if (!decode_hello(m)) {
                keep = false;
            } else if (m.type == WATCH_LIST) {
                answer(c, watch_info(node_info()));
            } else if (server().attached) {
                answer(c, watch_empty(WATCH_BUSY));
            } else {
                attach(c);
            }
        }
        if (!keep) close_connection(c);
    }
    std::erase_if(server().waiting, [](const WatchConnection& c) { return c.fd < 0; });
}

void serve_answering() {
    const int64_t now = now_ms();
    for (WatchConnection& c : server().answering) {
        if (!send_available(c.fd, c.outbox) || c.outbox.empty() || now >= c.deadline)
            close_connection(c);
    }
    std::erase_if(server().answering, [](const WatchConnection& c) { return c.fd < 0; });
}

void serve_watcher() {
    if (!server().attached) return;
    WatchConnection& w = server().watcher;
    if (!read_into(w)) {
        drop_watcher();
        return;
    }
    WatchMessage m;
    while (w.reader.next(m)) {
        uint16_t key = 0;
        if (decode_key(m, key)) {
            if (server().keys.size() < KEYS_MAX) server().keys.push_back(key);
            // Taken before a wait, perhaps: that wait must not sleep on it.
            skip_next_sleep();
        } else if (m.type == WATCH_SHELL_END && server().shell_running) {
            server().shell_ended = true;
            skip_next_sleep();
        } else {
            drop_watcher();
            return;
        }
    }
    // Newest screen wins: a new frame is made only once the last one has
    // gone, from the screen as it is then.
    if (w.outbox.empty()) {
        const WatchScreen now = current_screen();
        w.outbox = watch_changes(server().sent, now, new_bells());
        server().sent = now;
    }
    if (!send_available(w.fd, w.outbox)) drop_watcher();
}

void restore_hook() {
    stop_watch_server();
}

// A connection that says nothing, or takes nothing, goes at its deadline
// even while the door sleeps: the wait wakes then and serves the server.
void arm_deadline_timer() {
    int64_t soonest = -1;
    for (const auto* list : {&server().waiting, &server().answering})
        for (const WatchConnection& c : *list)
            if (soonest < 0 || c.deadline < soonest) soonest = c.deadline;
    cancel_timer(server().deadline_timer);
    server().deadline_timer = 0;
    if (soonest >= 0)
        server().deadline_timer = add_timer(soonest, service_watch_server, TimerWaits::every_wait);
}

}  // namespace

bool WatcherKeyboard::key_waiting() {
    service_watch_server();
    return !server().keys.empty();
}

uint16_t WatcherKeyboard::peek_key() {
    service_watch_server();
    return server().keys.empty() ? 0 : server().keys.front();
}

uint16_t WatcherKeyboard::read_key() {
    for (;;) {
        service_watch_server();
        if (!server().keys.empty()) {
            const uint16_t key = server().keys.front();
            server().keys.pop_front();
            return key;
        }
        // The watcher left while the door waited for its key.
        if (!server().attached) return 0;
        idle_wait(1000);
    }
}

int ServerWaits::wait_fd() {
    return server().attached ? server().watcher.fd : -1;
}

short ServerWaits::wait_events() {
    return server().watcher.outbox.empty() ? 0 : POLLOUT;
}

void ServerWaits::ready(short) {
    service_watch_server();
}

void start_watch_server() {
    if (server().serving) return;
    const std::string dir =
        run_directory_path(door_run().settings.run_dir, door_run().settings.runtime_dir);
    std::string why = prepare_run_directory(dir);
    if (why.empty()) {
        // Keyed by the BBS directory: two BBSes of one user may both run a node 1.
        const std::string bbs = resolved_bbs_directory(door_run().session.bbs_directory.c_str());
        const int node = door_run().session.node;
        why =
            serve_node_socket(node_base_path(dir, node, bbs_key(bbs)), node, bbs, server().socket);
    }
    if (!why.empty()) {
        sysop_error_note("QUILL: the sysop's console is not served: %s\n", why.c_str());
        return;
    }
    server().serving = true;
    add_idle_fd(server().socket.listen_fd);
    add_wait_source(&server().waits);
    add_flush_hook(service_watch_server);
    add_restore_hook(restore_hook);
    remove_socket_at_fatal_signal(server().socket.path);
}

void stop_watch_server() {
    if (!server().serving) return;
    // The last screen goes out if the watcher takes it now.
    service_watch_server();
    drop_watcher();
    for (WatchConnection& c : server().waiting)
        close_connection(c);
    for (WatchConnection& c : server().answering)
        close_connection(c);
    server().waiting.clear();
    server().answering.clear();
    remove_idle_fd(server().socket.listen_fd);
    remove_wait_source(&server().waits);
    cancel_timer(server().deadline_timer);
    server().deadline_timer = 0;
    forget_socket_at_fatal_signal();
    close_node_socket(server().socket);
    server().serving = false;
    server().shell_running = false;
}

bool watch_server_running() {
    return server().serving;
}

void service_watch_server() {
    if (!server().serving) return;
    take_connections();
    serve_waiting();
    serve_answering();
    serve_watcher();
    arm_deadline_timer();
}

bool watcher_attached() {
    return server().attached;
}

bool run_watcher_shell(uint8_t shell_attribute, uint8_t restore_attribute) {
    if (!server().attached) return false;
    service_watch_server();  // the screen as it is now goes first
    server().watcher.outbox += watch_shell(shell_attribute, restore_attribute);
    server().shell_running = true;
    server().shell_ended = false;
    service_watch_server();
    while (server().attached && !server().shell_ended && !hangup_signalled())
        idle_wait(1000);
    server().shell_running = false;
    server().keys.clear();
    return true;
}

}  // namespace quill
