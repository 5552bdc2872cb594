#include "host/console/sysop_terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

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
#include <deque>
#include <string>

#include "host/console/cell_screen.h"
#include "host/console/console_state.h"
#include "host/console/console_stream.h"
#include "host/console/local_keyboard.h"
#include "host/os/clock.h"
#include "host/os/fatal_signals.h"
#include "host/os/idle.h"
#include "host/os/process_exit.h"
#include "model/code_page_437.h"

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

struct TerminalKeyboard : LocalKeyboard {
    bool key_waiting() override;
    uint16_t peek_key() override;
    uint16_t read_key() override;
};

// A frame the terminal has not taken yet ends the next wait as soon as it
// can take more.
struct PendingFrame : WaitSource {
    int wait_fd() override;
    short wait_events() override;
    void ready(short) override;
};

}  // namespace

// ncurses writes into a pipe that the door empties itself into the terminal
// without blocking: a terminal that nobody reads then costs frames (the next
// frame waits until the last one is taken), never the door's time.
struct SysopTerminal {
    bool active = false;
    bool suspended = false;
    bool input_dead = false;
    int in_fd = -1;      // the terminal's input (the caller's descriptor)
    int tty_fd = -1;     // the terminal itself, for its modes and size
    int out_fd = -1;     // our own non-blocking description of the terminal
    int out_flags = -1;  // flags to put back when out_fd shares stdout's description
    int pipe_read = -1;  // what ncurses wrote
    int pipe_write = -1;
    FILE* curses_out = nullptr;
    FILE* curses_in = nullptr;
    SCREEN* screen = nullptr;
    WINDOW* input_pad = nullptr;
    termios saved_modes{};
    termios door_modes{};
    std::string pending;         // taken from ncurses, not yet accepted by the terminal
    bool frame_waiting = false;  // stdscr holds changes not yet sent
    int shown_cursor = -1;       // curs_set state last sent
    bool colour = false;
    int foreground_colours = 8;  // 16 when bright colours are separate colours
    std::deque<uint16_t> keys;
    std::string reset_sequence;  // puts the terminal's modes back, the picture kept
    TerminalKeyboard keyboard;
    PendingFrame pending_frame;
};

SysopTerminalState::SysopTerminalState() : terminal(std::make_unique<SysopTerminal>()) {}
SysopTerminalState::~SysopTerminalState() = default;

namespace {

SysopTerminal& term() {
    return *console_state().terminal.terminal;
}

// How long leaving may wait for the terminal to take the last bytes.
constexpr int LEAVE_WAIT_MS = 500;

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

// Takes everything ncurses has written so far.
void drain_curses_output() {
    if (term().pipe_read < 0) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(term().pipe_read, buf, sizeof buf);
        if (n > 0) {
            term().pending.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

// As much of the pending output as the terminal takes now. A terminal that
// has gone away takes everything (it is lost).
void push_pending() {
    SysopTerminal& t = term();
    while (!t.pending.empty()) {
        const ssize_t n = write(t.out_fd, t.pending.data(), t.pending.size());
        if (n > 0) {
            t.pending.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        t.pending.clear();
        return;
    }
}

void pump_output() {
    drain_curses_output();
    push_pending();
}

// Only for leaving and for the shell: waits a bounded time for the terminal
// to take the rest.
void push_pending_waiting(int max_ms) {
    const int64_t deadline = clock().monotonic_ms() + max_ms;
    push_pending();
    while (!term().pending.empty()) {
        const int64_t left = deadline - clock().monotonic_ms();
        if (left <= 0) break;
        pollfd p{term().out_fd, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        push_pending();
    }
    term().pending.clear();
}

void send_now(const std::string& bytes) {
    term().pending += bytes;
    push_pending_waiting(LEAVE_WAIT_MS);
}

// PC colour index to curses colour.
constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair 0 is grey on black, the PC's usual attribute.
short pair_for(int fg, int bg) {
    return static_cast<short>((bg * term().foreground_colours + fg) ^ 7);
}

void set_up_colours() {
    SysopTerminal& t = term();
    t.colour = false;
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        t.foreground_colours = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        t.foreground_colours = 8;
    } else {
        return;
    }
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < t.foreground_colours; ++fg) {
            const short pair = pair_for(fg, bg);
            if (pair == 0) continue;
            const short colour = static_cast<short>(PC_TO_CURSES[fg & 7] + (fg >= 8 ? 8 : 0));
            init_pair(pair, colour, PC_TO_CURSES[bg]);
        }
    }
    t.colour = true;
}

void cell_rendition(uint8_t attr, attr_t& attrs, short& pair) {
    const int fg = attr & 0x07;
    const bool bright = (attr & 0x08) != 0;
    const int bg = (attr >> 4) & 0x07;
    attrs = A_NORMAL;
    pair = 0;
    if ((attr & 0x80) != 0) attrs |= A_BLINK;
    if (!term().colour) {
        if (bright) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        return;
    }
    if (term().foreground_colours == 16) {
        pair = pair_for(fg + (bright ? 8 : 0), bg);
    } else {
        pair = pair_for(fg, bg);
        if (bright) attrs |= A_BOLD;
    }
}

void draw_cell(int row, int col, uint16_t cell) {
    wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyph(cell_char(cell))), L'\0'};
    attr_t attrs = A_NORMAL;
    short pair = 0;
    cell_rendition(cell_attr(cell), attrs, pair);
    cchar_t cc;
    setcchar(&cc, glyph, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
}

void draw_cell_in_view(int row, int col, uint16_t cell) {
    if (row < LINES && col < COLS) draw_cell(row, col, cell);
}

// Moves the cell screen's changes into ncurses' picture of the screen.
void take_changes() {
    if (take_changed_cells(draw_cell_in_view)) term().frame_waiting = true;
    if (take_cursor_change()) term().frame_waiting = true;
}

void place_cursor() {
    const CellScreen& s = cell_screen();
    const bool in_view = s.cursor_row < LINES && s.cursor_col < COLS;
    int want = 0;
    if (!cell_cursor_hidden(s) && in_view) want = (s.cursor_start & 0x1F) <= 2 ? 2 : 1;
    if (want != term().shown_cursor) {
        curs_set(want);
        term().shown_cursor = want;
    }
    if (in_view) wmove(stdscr, s.cursor_row, s.cursor_col);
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

// The terminal's own escapes for F1-F10 with the xterm modifier parameter
// (2 shift, 3 alt, 5 control), for terminals whose description lacks them.
std::string modified_key(const std::string& base, int modifier) {
    char buf[32];
    if (base.size() == 3 && base[0] == '\x1b' && base[1] == 'O') {
        std::snprintf(buf, sizeof buf, "\x1b[1;%d%c", modifier, base[2]);
        return buf;
    }
    if (base.size() >= 4 && base.compare(0, 2, "\x1b[") == 0 && base.back() == '~') {
        const std::string digits = base.substr(2, base.size() - 3);
        if (digits.find_first_not_of("0123456789") != std::string::npos) return std::string();
        std::snprintf(buf, sizeof buf, "\x1b[%s;%d~", digits.c_str(), modifier);
        return buf;
    }
    return std::string();
}

void define_modified_function_keys() {
    struct Modifier {
        int offset;  // terminfo numbers the modified keys F(n + offset)
        int parameter;
    };
    constexpr Modifier MODIFIERS[] = {{12, 2}, {24, 5}, {48, 3}};
    for (int n = 1; n <= 10; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "kf%d", n);
        const std::string base = capability(name);
        if (base.empty()) continue;
        for (const Modifier& m : MODIFIERS) {
            std::snprintf(name, sizeof name, "kf%d", n + m.offset);
            if (!capability(name).empty()) continue;
            const std::string seq = modified_key(base, m.parameter);
            if (!seq.empty() && key_defined(seq.c_str()) == 0)
                define_key(seq.c_str(), KEY_F(n + m.offset));
        }
    }
}

// Home and End in every form of HOME_END_SEQUENCES, also where the
// terminal's description names another (tmux's own sequences under
// TERM=xterm, the VT220's Find and Select).
void define_home_and_end() {
    for (const TerminalKey& k : HOME_END_SEQUENCES) {
        const int code = k.key == PCKEY_HOME ? KEY_HOME : KEY_END;
        if (key_defined(k.sequence) != code) define_key(k.sequence, code);
    }
}

// A decoded key as the PC keyboard gives it, or 0 for a key it has no code for.
uint16_t pc_key(int kind, wint_t code) {
    if (kind == OK) {
        if (code == 0x7F) return 0x08;  // the terminal's backspace
        if (code == 0) return 0;
        const int b = cp437_from_unicode(static_cast<char32_t>(code));
        return b > 0 ? static_cast<uint16_t>(b) : 0;
    }
    const int k = static_cast<int>(code);
    if (k >= KEY_F(1) && k <= KEY_F(10)) return static_cast<uint16_t>(0x13B + k - KEY_F(1));
    if (k == KEY_F(11)) return 0x185;
    if (k == KEY_F(12)) return 0x186;
    if (k >= KEY_F(13) && k <= KEY_F(22)) return static_cast<uint16_t>(0x154 + k - KEY_F(13));
    if (k >= KEY_F(25) && k <= KEY_F(34)) return static_cast<uint16_t>(0x15E + k - KEY_F(25));
    if (k >= KEY_F(49) && k <= KEY_F(58)) return static_cast<uint16_t>(0x168 + k - KEY_F(49));
    switch (k) {
        case KEY_HOME:
        case KEY_A1:
            return PCKEY_HOME;
        case KEY_UP:
            return 0x148;
        case KEY_PPAGE:
        case KEY_A3:
            return 0x149;
        case KEY_LEFT:
            return 0x14B;
        case KEY_B2:
            return 0x14C;
        case KEY_RIGHT:
            return 0x14D;
        case KEY_END:
        case KEY_C1:
            return PCKEY_END;
        case KEY_DOWN:
            return 0x150;
        case KEY_NPAGE:
        case KEY_C3:
            return 0x151;
        case KEY_IC:
            return 0x152;
        case KEY_DC:
            return 0x153;
        case KEY_BACKSPACE:
            return 0x08;
        case KEY_ENTER:
            return 0x0D;
        default:
            return 0;
    }
}

void check_input_hang_up() {
    pollfd p{term().in_fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        term().input_dead = true;
        remove_idle_fd(term().in_fd);
    }
}

// Everything typed so far, decoded, into the key queue.
void take_keys() {
    SysopTerminal& t = term();
    if (!t.active || t.suspended || t.input_dead) return;
    for (;;) {
        wint_t code = 0;
        const int kind = wget_wch(t.input_pad, &code);
        if (kind == ERR) break;
        if (kind == KEY_CODE_YES && code == KEY_RESIZE) {
            resize_flag = 1;
            continue;
        }
        const uint16_t key = pc_key(kind, code);
        if (key != 0) t.keys.push_back(key);
    }
    check_input_hang_up();
    pump_output();
}

bool TerminalKeyboard::key_waiting() {
    take_keys();
    return !term().keys.empty();
}

uint16_t TerminalKeyboard::peek_key() {
    take_keys();
    return term().keys.empty() ? 0 : term().keys.front();
}

uint16_t TerminalKeyboard::read_key() {
    for (;;) {
        take_keys();
        if (!term().keys.empty()) {
            const uint16_t key = term().keys.front();
            term().keys.pop_front();
            return key;
        }
        idle_wait(1000);
    }
}

int PendingFrame::wait_fd() {
    return term().out_fd;
}

short PendingFrame::wait_events() {
    return !term().suspended && !term().pending.empty() ? POLLOUT : 0;
}

void PendingFrame::ready(short) {
    push_pending();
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
    if (!isatty(in_fd) || !isatty(out_fd)) return false;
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

void refresh_sysop_terminal() {
    SysopTerminal& t = term();
    if (!t.active || t.suspended) return;
    take_resize();
    pump_output();
    take_changes();
    // The last frame is still on its way: this one waits (and merges with
    // the next), so a terminal nobody reads never holds the door up.
    if (!t.pending.empty()) return;
    const unsigned rung = cell_screen().bells_rung;
    if (rung != console_state().terminal.bells_sounded) {
        console_state().terminal.bells_sounded = rung;
        beep();
    }
    if (t.frame_waiting) {
        place_cursor();
        wnoutrefresh(stdscr);
        doupdate();
        t.frame_waiting = false;
    }
    pump_output();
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
