// One caller's run: the door's state while the caller is on line, in one
// object. door_run() is the one way to it; begin_door_run() replaces it with a
// fresh one (the run's start, and every test that needs a clean door).
#pragma once

#include "door/dos_shell.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"

namespace quill {

struct DoorRun {
    KeyboardInputState input;               // keyboard_input.cpp
    OutputMode output_mode = OUTPUT_LOCAL;  // set_output_mode
    SysopConsoleState sysop;                // sysop_console.cpp
    TimeWatch time_watch;                   // time_watch.cpp; the opening starts it
    ShellWindow shell_window;               // dos_shell.cpp
};

// The run in progress (a fresh one on first use).
DoorRun& door_run();
// Forgets the run in progress and starts a fresh one.
DoorRun& begin_door_run();

}  // namespace quill
