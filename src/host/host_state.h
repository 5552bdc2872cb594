// Everything the host layer keeps between calls, in one record: the services
// a test replaces, the idle wait's descriptors and hooks, the restore hooks,
// the cell screen and the sysop's terminal. The door's run object holds one
// and binds it; host_state() is the one way to it. Each part is declared with
// the file that changes it. What signal handlers reach stays outside, in each
// file's signal_shared block.
#pragma once

#include <cstdio>
#include <vector>

#include "host/cell_screen.h"
#include "host/clock.h"
#include "host/console_stream.h"
#include "host/idle.h"
#include "host/signals.h"
#include "host/sysop_terminal.h"

namespace quill {

struct HostLine;
struct LocalKeyboard;

struct HostState {
    HostState() = default;
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    ClockState clock;                             // clock.cpp: set_clock
    IdleState idle;                               // idle.cpp
    HostLine* line = nullptr;                     // host_line.cpp: set_host_line
    LocalKeyboard* keyboard = nullptr;            // local_keyboard.cpp: set_local_keyboard
    std::FILE* console = nullptr;                 // console_stream.cpp: set_stdio_owner
    StdioOwner stdio_owner = StdioOwner::CALLER;  // console_stream.cpp: set_stdio_owner
    CellScreen screen = blank_cell_screen();      // cell_screen.cpp and the video BIOS
    std::vector<void (*)()> restore_hooks;        // process_exit.cpp: add_restore_hook
    SignalsState signals;                         // signals.cpp: the dispositions to put back
    SysopTerminalState terminal;                  // sysop_terminal.cpp
};

// The bound record. Every entry point binds one first (the door's run object
// does when it is made); calling this with none bound is a fault of the
// program and ends it.
HostState& host_state();
// The bound record, or nullptr: for what may run after the last run went
// (handlers run at exit).
HostState* bound_host_state();
void bind_host_state(HostState* state);
// Clears the binding only when it is this record.
void unbind_host_state(const HostState* state);

}  // namespace quill
