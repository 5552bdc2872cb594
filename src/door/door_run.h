// One caller's run: the door's state while the caller is on line, in one
// object. door_run() is the one way to it; begin_door_run() replaces it with a
// fresh one (the run's start, and every test that needs a clean door). The
// layers below the door cannot name it: the run binds their parts when it
// begins, and they reach them through their own accessor (os_state(),
// line_state(), console_state(), pc_state(), driver_state()).
#pragma once

#include "door/caller_screen.h"
#include "door/dos_shell.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "door/watch_server.h"
#include "drivers/driver_state.h"
#include "host/console/console_state.h"
#include "host/line/line_state.h"
#include "host/os/os_state.h"
#include "host/os/process_environment.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/run_options.h"
#include "model/run_settings.h"
#include "model/site_settings.h"
#include "pc/pc_state.h"

namespace quill {

struct DoorRun {
    DoorRun();
    ~DoorRun();
    DoorRun(const DoorRun&) = delete;
    DoorRun& operator=(const DoorRun&) = delete;

    // The host's parts first, so that they go last: everything below uses them.
    OsState os;            // the operating-system services, through os_state()
    LineState line;        // the caller's line, through line_state()
    ConsoleState console;  // the sysop's console, through console_state()
    PcState pc;            // the simulated PC, through pc_state()
    RunSettings settings = read_run_settings();  // the environment, read once at the start
    RunOptions options;                          // the command line; read-only once read
    DoorSession session;                         // configuration lines 1-8, then the drop file
    SiteSettings site;                           // the program's section of the configuration
    DraftRecord draft;                           // the check draft, filled by the interview
    KeyboardInputState input;                    // keyboard_input.cpp
    CallerScreenState caller_screen;             // caller_screen.cpp
    SysopConsoleState sysop;                     // sysop_console.cpp
    TimeWatch time_watch;                        // time_watch.cpp; the opening starts it
    ShellWindow shell_window;                    // dos_shell.cpp
    WatchServer watch;    // watch_server.cpp: the console served to a watcher
    DriverState drivers;  // the drivers, through driver_state()

    // Set by the opening: local mode the sysop asked for (/L, or yes at the
    // missing-drop-file question). A drop file's COM0: is not that: BBSes
    // write it for a caller relayed on standard input and output too.
    bool local_by_sysop = false;

    // Set by the opening (set_output_mode): the door is shown to the caller
    // from then on. The output mode is not kept: output_mode() reads it from
    // this and the session, so it cannot go stale.
    bool caller_shown = false;
};

// The run in progress (a fresh one on first use).
DoorRun& door_run();
// Forgets the run in progress and starts a fresh one.
DoorRun& begin_door_run();

}  // namespace quill
