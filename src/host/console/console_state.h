// What the sysop's console keeps in one run: the local keyboard, who owns
// standard I/O and the stream for console text, the cell screen and the
// sysop's terminal. The door's run object holds one and binds it;
// console_state() is the one way to it. What signal handlers reach stays
// outside, in sysop_terminal.cpp's signal_shared block.
#pragma once

#include <cstdio>
#include <string>

#include "host/console/cell_screen.h"
#include "host/console/console_stream.h"
#include "host/console/sysop_terminal.h"

namespace quill {

struct LocalKeyboard;

struct ConsoleState {
    ConsoleState() = default;
    ConsoleState(const ConsoleState&) = delete;
    ConsoleState& operator=(const ConsoleState&) = delete;

    LocalKeyboard* keyboard = nullptr;            // local_keyboard.cpp: set_local_keyboard
    std::FILE* console = nullptr;                 // console_stream.cpp: set_stdio_owner
    StdioOwner stdio_owner = StdioOwner::CALLER;  // console_stream.cpp: set_stdio_owner
    // QUILL_LINE and QUILL_CONSOLE as the run read them: console_stream.cpp,
    // set_console_settings.
    std::string line_setting;
    std::string console_setting;
    CellScreen screen = blank_cell_screen();  // cell_screen.cpp and the video BIOS
    SysopTerminalState terminal;              // sysop_terminal.cpp
};

// The bound record; with none bound, a fault of the program that ends it.
ConsoleState& console_state();
// The bound record, or nullptr: for what may run after the last run went
// (handlers run at exit).
ConsoleState* bound_console_state();
void bind_console_state(ConsoleState* state);
// Clears the binding only when it is this record.
void unbind_console_state(const ConsoleState* state);

}  // namespace quill
