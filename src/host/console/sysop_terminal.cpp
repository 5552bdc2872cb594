#include "host/console/sysop_terminal.h"

#include "host/console/sysop_terminal_record.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/console/cell_screen.h"
#include "host/console/console_state.h"
#include "host/console/console_stream.h"
#include "host/console/local_keyboard.h"
#include "host/os/fatal_signals.h"
#include "host/os/idle.h"
#include "host/os/process_exit.h"

namespace quill {

namespace {

// How long the rest of a key's escape sequence may take to come from the
// sysop's terminal.
constexpr int ESCAPE_WAIT_MS = 50;

// Signal-shared: what the SIGWINCH handler, the fatal-signal action and the
// exit handler reach, so it lives outside the run. Written in normal context
// only; the terminal to put back is filled in before it is marked active.
namespace signal_shared {
volatile sig_atomic_t resize_flag = 0;
// The bytes that put the terminal back, ready for a signal handler to write.
char exit_sequence[512];
std::atomic<std::size_t> exit_sequence_len{0};
struct TerminalToRestore {
    std::atomic<bool> active{false};
    std::atomic<bool> suspended{false};
    int out_fd = -1;
    int tty_fd = -1;
    int out_flags = -1;
    termios saved_modes{};
};
TerminalToRestore terminal;
bool at_exit_registered = false;
}  // namespace signal_shared

using signal_shared::resize_flag;

}  // namespace

SysopTerminalState::SysopTerminalState() : terminal(std::make_unique<SysopTerminal>()) {}
SysopTerminalState::~SysopTerminalState() = default;

using namespace sysop_tty;

namespace sysop_tty {

SysopTerminal& term() {
    return *console_state().terminal.terminal;
}

// A terminfo string capability, or "" when the terminal has none.
std::string capability(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return std::string();
    return s;
}

std::string parameterised(const char* name, int a, int b) {
    const std::string cap = capability(name);
    if (cap.empty()) return cap;
    const char* s = tiparm(cap.c_str(), a, b);
    return s != nullptr ? std::string(s) : std::string();
}

}  // namespace sysop_tty

namespace {

// Computed again after a resize, since the full scroll region depends on it.
void prepare_exit_sequences() {
    const std::string reset = capability("sgr0") +
                              parameterised("csr", 0, LINES > 0 ? LINES - 1 : 0) +
                              capability("cnorm") + capability("rmkx");
    term().reset_sequence = reset;
    const std::string leave =
        reset + parameterised("cup", LINES > 0 ? LINES - 1 : 0, 0) + capability("rmcup");
    // Emptied first, so that a signal meanwhile writes nothing half-copied.
    signal_shared::exit_sequence_len = 0;
    const std::size_t n = std::min(leave.size(), sizeof signal_shared::exit_sequence);
    std::memcpy(signal_shared::exit_sequence, leave.data(), n);
    signal_shared::exit_sequence_len = n;
}

}  // namespace

namespace sysop_tty {

void note_resize() {
    resize_flag = 1;
}

void take_resize() {
    if (resize_flag == 0) return;
    resize_flag = 0;
    winsize ws{};
    if (ioctl(term().tty_fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    resize_term(ws.ws_row, ws.ws_col);
    werase(stdscr);
    clearok(curscr, TRUE);
    mark_cell_screen_dirty();
    prepare_exit_sequences();
}

}  // namespace sysop_tty

namespace {

extern "C" void on_window_change(int) {
    resize_flag = 1;
    wake_from_signal();  // the next flush hook redraws at the new size
}

// Async-signal-safe: what a dying door can still do for the sysop. It reads
// only the signal-shared copy of the terminal, never the run's record.
void restore_terminal_from_signal() {
    signal_shared::TerminalToRestore& t = signal_shared::terminal;
    if (!t.active) return;
    const std::size_t n = signal_shared::exit_sequence_len;
    if (!t.suspended && n > 0 && t.out_fd >= 0) {
        pollfd p{t.out_fd, POLLOUT, 0};
        if (poll(&p, 1, 100) > 0) {
            ssize_t w = write(t.out_fd, signal_shared::exit_sequence, n);
            (void)w;
        }
    }
    tcsetattr(t.tty_fd, TCSANOW, &t.saved_modes);
    if (t.out_flags >= 0) fcntl(t.out_fd, F_SETFL, t.out_flags);
}

// The running terminal, for restore_terminal_from_signal.
void publish_terminal_to_restore() {
    const SysopTerminal& running = term();
    signal_shared::TerminalToRestore& t = signal_shared::terminal;
    t.active = false;
    t.out_fd = running.out_fd;
    t.tty_fd = running.tty_fd;
    t.out_flags = running.out_flags;
    t.saved_modes = running.saved_modes;
    t.suspended = false;
    t.active = true;
}

// ncursesw needs a UTF-8 character type to show the PC's glyphs.
void choose_utf8_locale() {
    const char* set = std::setlocale(LC_CTYPE, "");
    if (set != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
}

void refresh_hook() {
    refresh_sysop_terminal();
}
void restore_hook() {
    stop_sysop_terminal();
}
// After main returns the run is still bound (its holder is never
// destroyed); a terminal whose run has gone is still put back.
void exit_hook() {
    if (bound_console_state() != nullptr) stop_sysop_terminal();
    restore_terminal_from_signal();
}

void make_door_modes() {
    termios t = term().saved_modes;
    // Every key as typed, Ctrl-C included; no echo; no newline translation.
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    term().door_modes = t;
}

void close_descriptors() {
    SysopTerminal& t = term();
    if (t.curses_out != nullptr) std::fclose(t.curses_out);  // closes pipe_write
    if (t.curses_in != nullptr) std::fclose(t.curses_in);
    if (t.pipe_read >= 0) close(t.pipe_read);
    if (t.out_flags >= 0) fcntl(t.out_fd, F_SETFL, t.out_flags);
    if (t.out_fd >= 0) close(t.out_fd);
    t.curses_out = nullptr;
    t.curses_in = nullptr;
    t.pipe_read = t.pipe_write = -1;
    t.out_fd = -1;
    t.out_flags = -1;
}

// A description of the terminal of its own, so that making it non-blocking
// leaves standard output as it is.
int open_output(int fd, int& shared_flags) {
    shared_flags = -1;
    char path[256];
    if (ttyname_r(fd, path, sizeof path) == 0) {
        const int own = open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (own >= 0) return own;
    }
    const int dup_fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (dup_fd < 0) return -1;
    shared_flags = fcntl(dup_fd, F_GETFL);
    fcntl(dup_fd, F_SETFL, shared_flags | O_NONBLOCK);
    return dup_fd;
}

}  // namespace

bool stdin_is_terminal() {
    return isatty(STDIN_FILENO) != 0;
}

bool stdio_terminal_size(int& columns, int& rows) {
    winsize ws{};
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) ||
        ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0)
        return false;
    columns = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

bool start_sysop_terminal_on_stdio() {
    return start_sysop_terminal_on(STDIN_FILENO, STDOUT_FILENO);
}

bool start_sysop_terminal_on(int in_fd, int out_fd) {
    SysopTerminal& t = term();
    if (t.active) return true;
    if (!isatty(in_fd) || !isatty(out_fd) || !curses_loaded()) return false;
    t = SysopTerminal{};
    t.in_fd = in_fd;
    t.tty_fd = out_fd;
    if (tcgetattr(t.tty_fd, &t.saved_modes) != 0) return false;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    t.pipe_read = fds[0];
    t.pipe_write = fds[1];
    fcntl(t.pipe_read, F_SETFL, fcntl(t.pipe_read, F_GETFL) | O_NONBLOCK);
    // Room for many full frames, so ncurses never waits on the pipe.
    fcntl(t.pipe_write, F_SETPIPE_SZ, 1 << 20);
    t.out_fd = open_output(out_fd, t.out_flags);
    t.curses_out = fdopen(t.pipe_write, "w");
    const int in_copy = fcntl(in_fd, F_DUPFD_CLOEXEC, 3);
    t.curses_in = in_copy >= 0 ? fdopen(in_copy, "r") : nullptr;
    if (t.out_fd < 0 || t.curses_out == nullptr || t.curses_in == nullptr) {
        if (t.curses_out == nullptr) close(t.pipe_write);
        if (t.curses_in == nullptr && in_copy >= 0) close(in_copy);
        close_descriptors();
        return false;
    }

    choose_utf8_locale();
    // ncurses takes the signals nobody has taken; the door keeps its own.
    constexpr int KEPT[] = {SIGINT, SIGQUIT, SIGTERM, SIGTSTP};
    struct sigaction kept[std::size(KEPT)];
    for (std::size_t i = 0; i < std::size(KEPT); ++i)
        sigaction(KEPT[i], nullptr, &kept[i]);
    open_signal_wake();
    struct sigaction winch {};
    winch.sa_handler = on_window_change;
    sigemptyset(&winch.sa_mask);
    sigaction(SIGWINCH, &winch, nullptr);

    t.screen = newterm(nullptr, t.curses_out, t.curses_in);
    for (std::size_t i = 0; i < std::size(KEPT); ++i)
        sigaction(KEPT[i], &kept[i], nullptr);
    if (t.screen == nullptr) {
        signal(SIGWINCH, SIG_DFL);
        close_descriptors();
        return false;
    }
    set_term(t.screen);

    // The modes are set on the terminal directly: ncurses only sees the pipe.
    make_door_modes();
    tcsetattr(t.tty_fd, TCSADRAIN, &t.door_modes);
    raw();
    noecho();
    nonl();
    typeahead(-1);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    set_up_colours();
    winsize ws{};
    if (ioctl(t.tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);

    t.input_pad = newpad(1, 1);
    keypad(t.input_pad, TRUE);
    nodelay(t.input_pad, TRUE);
    // An Escape alone is a key of its own once nothing more has come for a
    // moment; without the timer ncurses would hold it until the next key.
    notimeout(t.input_pad, FALSE);
    set_escdelay(ESCAPE_WAIT_MS);
    define_modified_function_keys();
    define_home_and_end();
    prepare_exit_sequences();

    t.active = true;
    t.suspended = false;
    add_idle_fd(t.in_fd);
    add_wait_source(&t.pending_frame);
    set_local_keyboard(&t.keyboard);
    add_flush_hook(refresh_hook);
    add_restore_hook(restore_hook);
    if (!signal_shared::at_exit_registered) {
        std::atexit(exit_hook);
        signal_shared::at_exit_registered = true;
    }
    publish_terminal_to_restore();
    add_fatal_signal_action(restore_terminal_from_signal);

    clearok(curscr, TRUE);
    mark_cell_screen_dirty();
    take_keys();  // sends the keypad mode
    refresh_sysop_terminal();
    return true;
}

void stop_sysop_terminal() {
    SysopTerminal& t = term();
    if (!t.active) return;
    if (local_keyboard() == &t.keyboard) set_local_keyboard(nullptr);
    remove_idle_fd(t.in_fd);
    remove_wait_source(&t.pending_frame);
    remove_fatal_signal_action(restore_terminal_from_signal);
    signal_shared::terminal.active = false;
    if (!t.suspended) {
        pump_output();
        push_pending_waiting(LEAVE_WAIT_MS);
        send_now(t.reset_sequence);
    }
    endwin();
    drain_curses_output();
    if (t.suspended)
        t.pending.clear();
    else
        push_pending_waiting(LEAVE_WAIT_MS);
    tcsetattr(t.tty_fd, TCSADRAIN, &t.saved_modes);
    delwin(t.input_pad);
    delscreen(t.screen);
    signal(SIGWINCH, SIG_DFL);
    t.active = false;
    close_descriptors();
    t.keys.clear();
}

bool sysop_terminal_active() {
    return term().active;
}

void suspend_sysop_terminal() {
    SysopTerminal& t = term();
    if (!t.active || t.suspended) return;
    refresh_sysop_terminal();
    pump_output();
    push_pending_waiting(LEAVE_WAIT_MS);
    send_now(t.reset_sequence);
    tcsetattr(t.tty_fd, TCSADRAIN, &t.saved_modes);
    t.suspended = true;
    signal_shared::terminal.suspended = true;
}

void resume_sysop_terminal() {
    SysopTerminal& t = term();
    if (!t.active || !t.suspended) return;
    tcsetattr(t.tty_fd, TCSADRAIN, &t.door_modes);
    t.suspended = false;
    signal_shared::terminal.suspended = false;
    send_now(parameterised("csr", 0, LINES - 1) + capability("smkx"));
    // The shell wrote over everything: draw it all again.
    t.shown_cursor = -1;
    resize_flag = 1;
    take_resize();
    clearok(curscr, TRUE);
    mark_cell_screen_dirty();
    refresh_sysop_terminal();
}

void set_terminal_scroll_region(int top_row, int bottom_row) {
    if (!term().active || !term().suspended) return;
    const int last = LINES > 0 ? LINES : SCREEN_ROWS;
    if (top_row < 1) top_row = 1;
    if (bottom_row > last) bottom_row = last;
    if (top_row > bottom_row) return;
    send_now(parameterised("csr", top_row - 1, bottom_row - 1) +
             parameterised("cup", top_row - 1, 0));
}

}  // namespace quill
