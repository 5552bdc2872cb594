/*
 * Lists the doors that serve their console in the run directory, or puts the sysop at the console
 * of one of them. run_watch_command reads the arguments and checks the directory, then hands over
 * to list_nodes or attach, which both reach a door through connect_node. An attached session
 * copies the door's screen messages into this process's cell screen and sends keys back, until the
 * sysop leaves, the door ends, a message makes no sense or a signal comes. Whoever gets a
 * descriptor from connect_node closes it.
 */
#include "app/watch_client.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "host/console/local_keyboard.h"
#include "host/console/sysop_terminal.h"
#include "host/console/terminal_shell.h"
#include "host/os/idle.h"
#include "host/os/run_directory.h"
#include "host/os/signals.h"
#include "host/watch/watch_messages.h"
#include "host/watch/watch_socket.h"
#include "model/code_page_437.h"
#include "pc/video_bios.h"

namespace quill {

namespace {

constexpr uint16_t DETACH_KEY = 0x1D;  // Ctrl-]
constexpr int ANSWER_WAIT_MS = 3000;

// The format goes to fprintf as it is, so it must be a literal with at most two %s; other text
// belongs in a or b. An unused b is ignored.
void say(const char* format, const std::string& a, const std::string& b = std::string()) {
    std::fprintf(stderr, "quill --watch: ");
    std::fprintf(stderr, format, a.c_str(), b.c_str());
    std::fprintf(stderr, "\n");
}

// Works on a copy that shrinks as the socket takes bytes, so a full buffer leads to a wait and
// another try, not to a lost tail. False means the connection failed.
bool send_all(int fd, const std::string& bytes) {
    std::string left = bytes;
    while (!left.empty()) {
        if (!send_available(fd, left)) return false;
        // The door has not read its buffer yet: sleep until it has.
        if (!left.empty()) wait_writable(fd, 1000);
    }
    return true;
}

// The node's socket, connected and checked: the door on it must be the run
// directory's owner.
int connect_node(const ServedNode& served, uid_t owner, std::string& why) {
    const int fd = connect_node_socket(served.base + ".sock", why);
    if (fd < 0) return -1;
    uid_t peer = 0;
    // A peer whose uid cannot be read is refused like a wrong one. The descriptor is closed here,
    // so a caller that gets -1 has nothing to close.
    if (!socket_peer_uid(fd, peer) || peer != owner) {
        why = "the socket is not served by the run directory's owner";
        close_watch_connection(fd);
        return -1;
    }
    return fd;
}

// The first message the door answers with, within the answer time.
bool first_answer(int fd, WatchReader& reader, WatchMessage& m) {
    uint8_t buf[8192];
    // At most 3000 / 50 = 60 passes. One that gets bytes early still counts as 50 ms, so an answer
    // arriving in pieces can use up the passes sooner than three seconds.
    for (int waited = 0; waited < ANSWER_WAIT_MS; waited += 50) {
        if (!wait_readable(fd, 50)) continue;
        const long n = receive_available(fd, buf, sizeof buf);
        if (n < 0) return false;
        if (n > 0 && !reader.feed(buf, static_cast<std::size_t>(n))) return false;
        // Bytes behind the first message may already be in the reader, so the same reader must go
        // on to watch().
        if (reader.next(m)) return true;
    }
    return false;
}

// Counts the bytes that begin a UTF-8 character; continuation bytes have the form 10xxxxxx. An é,
// bytes C3 A9, counts once.
std::size_t glyph_count(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char b : utf8)
        if ((b & 0xC0) != 0x80) ++n;
    return n;
}

// One line per live door: node, caller, minutes left, BBS directory.
// Returns how many were listed.
int print_listing(const std::vector<ServedNode>& nodes, uid_t owner) {
    int listed = 0;
    for (const ServedNode& served : nodes) {
        std::string why;
        const int fd = connect_node(served, owner, why);
        if (fd < 0) continue;  // a dead door's socket, or a stranger's
        WatchReader reader(WatchReaderSide::watcher);
        WatchMessage m;
        WatchInfo info;
        if (send_all(fd, watch_hello(WATCH_LIST)) && first_answer(fd, reader, m) &&
            decode_info(m, info)) {
            const std::string name = shown_pc_text(info.caller_name);
            // printf pads by bytes, which would shift the columns after a name with accents, so
            // the padding is worked out in glyphs: 10 glyphs get 26 spaces, 36 or more get none.
            const std::size_t width = glyph_count(name);
            std::printf("%4d  %s%*s %4d min  %s\n", info.node, name.c_str(),
                        width < 36 ? static_cast<int>(36 - width) : 0, "", info.minutes_left,
                        shown_pc_text(served_bbs_directory(served.base)).c_str());
            ++listed;
        }
        close_watch_connection(fd);
    }
    return listed;
}

// Finding no door is an answer and not a failure, hence status 0 either way.
int list_nodes(const std::string& dir, uid_t owner, const std::string& key) {
    if (print_listing(served_nodes(dir, key), owner) == 0)
        say("no door serves its console in %s", dir);
    return 0;
}

// The door's screen into this process's cell screen, which the sysop
// terminal shows exactly as it shows a door's own.
void show(const WatchScreen& screen, uint8_t bells) {
    for (int row = 0; row < WATCH_ROWS; ++row)
        for (int col = 0; col < WATCH_COLS; ++col)
            video_store(row, col, screen.cells[row][col]);
    video_set_cursor(screen.cursor_row, screen.cursor_col);
    video_set_cursor_shape(screen.cursor_start, screen.cursor_end);
    for (int i = 0; i < bells; ++i)
        video_bell();
}

// The shell comes from this process's own settings; the door's request carries only colours.
std::string watcher_shell() {
    const std::string& shell = door_run().settings.shell;
    return !shell.empty() ? shell : "/bin/sh";
}

void run_shell(uint8_t shell_attribute, uint8_t restore_attribute) {
    // A DOS text attribute holds the foreground in its low four bits and the background in bits 4
    // to 6; bit 7 is dropped. 0x1F and 0x9F both give 15 on 1.
    run_shell_on_sysop_terminal(
        watcher_shell(), dos_colour_sequence(shell_attribute & 0x0F, (shell_attribute >> 4) & 7),
        dos_colour_sequence(restore_attribute & 0x0F, (restore_attribute >> 4) & 7));
}

// Why watch() came back. attach turns it into the exit status: 0 for leaving and for the door's
// end, 1 for the other two.
enum class Ending { detached, door_ended, malformed, signalled };

// Each round sends the waiting keys, takes in what the socket holds, acts on the complete messages
// and only then sleeps.
Ending watch(int fd, WatchReader& reader, WatchScreen& screen) {
    uint8_t buf[8192];
    for (;;) {
        LocalKeyboard* keyboard = local_keyboard();
        while (keyboard != nullptr && keyboard->key_waiting()) {
            const uint16_t key = keyboard->read_key();
            // Tested before sending, so the detach key does not reach the door.
            if (key == DETACH_KEY) return Ending::detached;
            if (!send_all(fd, watch_key(key))) return Ending::door_ended;
        }
        for (;;) {
            const long n = receive_available(fd, buf, sizeof buf);
            if (n < 0) return Ending::door_ended;
            if (n == 0) break;
            if (!reader.feed(buf, static_cast<std::size_t>(n))) return Ending::malformed;
        }
        WatchMessage m;
        while (reader.next(m)) {
            uint8_t bells = 0;
            uint8_t shell_attribute = 0;
            uint8_t restore_attribute = 0;
            // A message is tried as a screen change, then as a shell request; one that is neither
            // ends the session.
            if (apply_screen_message(m, screen, bells)) {
                show(screen, bells);
            } else if (decode_shell(m, shell_attribute, restore_attribute)) {
                // The terminal is brought up to date before the shell takes it over. The door
                // hears WATCH_SHELL_END only once run_shell has returned.
                refresh_sysop_terminal();
                run_shell(shell_attribute, restore_attribute);
                if (!send_all(fd, watch_empty(WATCH_SHELL_END))) return Ending::door_ended;
            } else {
                return Ending::malformed;
            }
        }
        if (hangup_signalled()) return Ending::signalled;
        // By now keys, socket and complete messages have been worked off. attach registers the
        // socket with add_idle_fd beforehand for the sake of this wait.
        idle_wait(60'000);
    }
}

// The checks and the handshake come before the terminal is taken over, so a refusal prints on an
// ordinary screen; for the same reason the terminal is stopped before the closing message.
int attach(const std::string& dir, uid_t owner, int node, const std::string& key) {
    const std::string where = "node " + std::to_string(node);
    std::vector<ServedNode> candidates;
    for (const ServedNode& served : served_nodes(dir, key))
        if (served.node == node) candidates.push_back(served);
    if (candidates.empty()) {
        say("%s: no door serves it in %s", where, dir);
        return 1;
    }
    if (candidates.size() > 1) {
        // Doors of several BBSes on this node: the sysop names the one.
        say("%s is served for several BBS directories; choose one with --bbs DIR:", where);
        print_listing(candidates, owner);
        return 1;
    }
    int columns = 0;
    int rows = 0;
    if (!stdio_terminal_size(columns, rows)) {
        say("%s: watching needs a terminal", where);
        return 1;
    }
    if (columns < WATCH_COLS || rows < WATCH_ROWS) {
        say("%s: watching needs a terminal of at least 80 x 25 (this one is %s)", where,
            std::to_string(columns) + " x " + std::to_string(rows));
        return 1;
    }
    std::string why;
    const int fd = connect_node(candidates.front(), owner, why);
    if (fd < 0) {
        say("%s: %s", where, why);
        return 1;
    }
    WatchReader reader(WatchReaderSide::watcher);
    WatchMessage m;
    WatchScreen screen;
    uint8_t bells = 0;
    if (!send_all(fd, watch_hello(WATCH_ATTACH)) || !first_answer(fd, reader, m)) {
        say("%s: the door did not answer", where);
        close_watch_connection(fd);
        return 1;
    }
    // Busy is a proper answer, so it is told apart before the next test calls other types
    // malformed.
    if (m.type == WATCH_BUSY) {
        say("%s is already being watched", where);
        close_watch_connection(fd);
        return 1;
    }
    // The session has to open with a screen; even a shell request, which watch() accepts later, is
    // refused here.
    if (m.type != WATCH_SCREEN || !apply_screen_message(m, screen, bells)) {
        say("%s: the door's answer is malformed", where);
        close_watch_connection(fd);
        return 1;
    }

    install_signal_handling();
    reset_cell_screen();
    show(screen, 0);
    if (!start_sysop_terminal_on_stdio()) {
        say("%s: the terminal cannot be used", where);
        close_watch_connection(fd);
        return 1;
    }
    add_idle_fd(fd);
    const Ending ending = watch(fd, reader, screen);
    // Taken out before the close, as the idle wait must not be left with a descriptor number that
    // is closed or already reused.
    remove_idle_fd(fd);
    close_watch_connection(fd);
    stop_sysop_terminal();
    switch (ending) {
        case Ending::detached:
            say("left %s; its door goes on", where);
            return 0;
        case Ending::door_ended:
            say("the door on %s has ended", where);
            return 0;
        case Ending::malformed:
            say("%s: the door sent a malformed message", where);
            return 1;
        case Ending::signalled:
            return 1;
    }
    return 1;
}

// Five digits at most keep atoi from overflowing: 99999 fits an int and then fails the INT16_MAX
// test, as 32768 does. Signs are refused, so -1 stays free to mean no node. On false, node may
// already be overwritten.
bool parse_node(const char* text, int& node) {
    const std::string s = text;
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    node = std::atoi(s.c_str());
    return node <= INT16_MAX;
}

}  // namespace

int run_watch_command(int argc, char** argv) {
    // quill --watch [NODE] [--bbs DIR], in either order.
    int node = -1;
    std::string key;
    bool usable = true;
    for (int i = 2; i < argc && usable; ++i) {
        // Counts once and only with a non-empty directory. A second --bbs, or one without its
        // value, falls through to parse_node, which refuses it and so brings up the usage line.
        if (std::strcmp(argv[i], "--bbs") == 0 && i + 1 < argc && argv[i + 1][0] != '\0' &&
            key.empty()) {
            key = bbs_key(resolved_bbs_directory(argv[++i]));
        } else {
            // A node already read makes a second one an error: with 3 4 the loop stops at the 4.
            usable = node < 0 && parse_node(argv[i], node);
        }
    }
    if (!usable) {
        std::fprintf(stderr, "usage: quill --watch [NODE] [--bbs DIR]\n");
        return 1;
    }
    const std::string dir =
        run_directory_path(door_run().settings.run_dir, door_run().settings.runtime_dir);
    uid_t owner = 0;
    const std::string why = check_run_directory(dir, &owner);
    // Looked at before the check's own complaint, because for a listing a missing directory just
    // means there is nothing to list. With a node named, the complaint below decides.
    if (node < 0 && run_directory_missing(dir)) {
        // No door has served here yet.
        say("no door serves its console in %s", dir);
        return 0;
    }
    if (!why.empty()) {
        say("%s", why);
        return 1;
    }
    return node >= 0 ? attach(dir, owner, node, key) : list_nodes(dir, owner, key);
}

}  // namespace quill
