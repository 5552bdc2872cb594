// The sysop's terminal: shows the cell screen of the video BIOS and serves
// as the local keyboard, on standard input and output when both are
// terminals. Whether they are the sysop's is the door opening's decision:
// a terminal a BBS relays to its caller looks the same as the sysop's own.
#pragma once

#include <memory>

namespace quill {

// Called by the door opening once it has decided that standard input and
// output are the sysop's: installs the local keyboard, the refresh at every
// wait and the restore at every way out. Returns true when the terminal runs
// (both are terminals).
bool start_sysop_terminal_on_stdio();
// The same on given descriptors (both must be one terminal), whatever the mode.
bool start_sysop_terminal_on(int in_fd, int out_fd);
// Whether standard input is a terminal: somebody may be at a keyboard there.
bool stdin_is_terminal();
// The size of the terminal that standard input and output both are; false
// when either is no terminal or the size cannot be asked.
bool stdio_terminal_size(int& columns, int& rows);
// Puts the terminal back (modes, cursor, colours, scroll region); idempotent.
void stop_sysop_terminal();
bool sysop_terminal_active();

// Sends what changed on the cell screen, if the terminal can take it now.
void refresh_sysop_terminal();

// Around the sysop's shell: suspend sends what is pending, then leaves the
// raw terminal in the modes it had before the door (the alternate screen
// and the picture on it stay); resume takes it back and redraws everything.
// Both do nothing without a terminal.
void suspend_sysop_terminal();
void resume_sysop_terminal();
// While suspended: the scroll region of the raw terminal, rows from 1
// (e.g. 1-23 keeps the status rows in place during the shell), with the
// cursor at the start of its top row.
void set_terminal_scroll_region(int top_row, int bottom_row);

// The terminal's state in the run (console_state().terminal): the ncurses
// screen, the descriptors and the modes to put back, the output the terminal
// has not taken yet, the keys typed and not read. Its parts are ncurses'
// own types, so the record is defined in sysop_terminal_record.h.
struct SysopTerminal;
struct SysopTerminalState {
    SysopTerminalState();
    ~SysopTerminalState();
    SysopTerminalState(const SysopTerminalState&) = delete;
    SysopTerminalState& operator=(const SysopTerminalState&) = delete;

    std::unique_ptr<SysopTerminal> terminal;
    // The cell screen's bells_rung when the terminal last beeped: bells rung
    // while no terminal shows the screen sound at its first refresh.
    unsigned bells_sounded = 0;
};

}  // namespace quill
