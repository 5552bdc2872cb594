// The sysop terminal's record and the steps its files share: the start,
// the way back and the signals (sysop_terminal.cpp), the output on its way
// to the terminal (sysop_terminal_output.cpp), the screen drawn
// (sysop_terminal_drawing.cpp) and the keys decoded (sysop_terminal_keys.cpp).
// Only those files include it.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include "host/console/curses_library.h"

#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "host/console/local_keyboard.h"
#include "host/console/sysop_terminal.h"
#include "host/os/idle.h"

namespace quill {

namespace sysop_tty {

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

}  // namespace sysop_tty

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
    sysop_tty::TerminalKeyboard keyboard;
    sysop_tty::PendingFrame pending_frame;
};

namespace sysop_tty {

// The run's terminal (console_state().terminal).
SysopTerminal& term();

// How long leaving may wait for the terminal to take the last bytes.
constexpr int LEAVE_WAIT_MS = 500;

// A terminfo string capability, or "" when the terminal has none; and one
// with two parameters filled in.
std::string capability(const char* name);
std::string parameterised(const char* name, int a, int b);

// The output (sysop_terminal_output.cpp): what ncurses wrote, taken from its
// pipe and handed to the terminal as far as it takes it now; the bounded
// waits only for leaving and the shell.
void drain_curses_output();
void push_pending();
void pump_output();
void push_pending_waiting(int max_ms);
void send_now(const std::string& bytes);

// The drawing (sysop_terminal_drawing.cpp): the colour pairs of the PC's
// attributes.
void set_up_colours();

// The keys (sysop_terminal_keys.cpp): the terminal's sequences for the PC's
// keys defined, and everything typed so far decoded into the key queue.
void define_modified_function_keys();
void define_home_and_end();
void take_keys();

// A new window size, from the signal or from ncurses: the next refresh
// takes it (sysop_terminal.cpp).
void note_resize();
void take_resize();

}  // namespace sysop_tty

}  // namespace quill
