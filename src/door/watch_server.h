// The door's console served to `quill --watch` on a Unix-domain socket, for
// a run on a line that has no sysop terminal of its own. The watcher sees
// the local screen and its status line and types the sysop's keys; nothing
// it does or fails to do holds up the caller.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/console/local_keyboard.h"
#include "host/os/idle.h"
#include "host/watch/watch_messages.h"
#include "host/watch/watch_socket.h"

namespace quill {

struct WatchConnection {
    int fd = -1;
    WatchReader reader{WatchReaderSide::door};
    std::string outbox;    // what is still to go, never more than a frame and a notice
    int64_t deadline = 0;  // monotonic ms: to say hello, or to take the answer
};

// The sysop's keyboard while a watcher is attached: the keys it gives are
// the run's (WatchServer::keys).
struct WatcherKeyboard : LocalKeyboard {
    bool key_waiting() override;
    uint16_t peek_key() override;
    uint16_t read_key() override;
};

// What the one poll cannot see on the server's descriptors: the watcher's
// frame still on its way. The moment the first connection that has not said
// what it wants, or not taken its answer, must go is a timer of every wait
// (WatchServer::deadline_timer).
struct ServerWaits : WaitSource {
    int wait_fd() override;
    short wait_events() override;
    void ready(short) override;
};

// The run's part (DoorRun::watch): the socket, the connections, the watcher.
struct WatchServer {
    bool serving = false;
    NodeSocket socket;
    std::vector<WatchConnection> waiting;    // not yet said list or attach
    std::vector<WatchConnection> answering;  // a listing or "busy" on its way, then closed
    bool attached = false;
    WatchConnection watcher;
    WatchScreen sent;  // what the watcher has been sent (or is being sent)
    unsigned bells_seen = 0;
    std::deque<uint16_t> keys;  // the watcher's keys, not yet read by the door
    bool shell_running = false;
    bool shell_ended = false;
    WatcherKeyboard keyboard;  // set as the local keyboard while attached
    ServerWaits waits;         // joins the idle wait while serving
    int deadline_timer = 0;    // the nearest connection's deadline; 0: none
};

// At door open: serves node<N>-<key>.sock (key: its BBS directory) in the
// run directory, or says on standard error why it does not. Every way out
// removes the socket.
void start_watch_server();
void stop_watch_server();
bool watch_server_running();

// Accepts and answers connections, takes the watcher's keys and sends it
// the newest screen, all without blocking. Runs before every wait.
void service_watch_server();

bool watcher_attached();

// The sysop's shell in the watcher's terminal (F5): asks the watcher to run
// it and waits until the watcher reports it ended, leaves, or the run is
// signalled to end. False (at once) when no watcher is attached.
bool run_watcher_shell(uint8_t shell_attribute, uint8_t restore_attribute);

}  // namespace quill
