// A door for one fuzz input at a time: fresh globals, a clock that moves only
// when the door waits, the caller on an in-memory line behind the virtual
// UART, and a scratch directory for the files a reader is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/line/host_line.h"

namespace quill::fuzz {

// Puts every global of the door back to its start and installs the test
// clock and idle backend; the caller's line is empty and up, no sysop
// keyboard.
void reset_door();

// A caller on COM1 (standard UART) in ASCII, ANSI or RIP, with the port
// opened through the real driver path. The line hangs up once the bytes
// queued on it are used up, so every wait for a key ends.
void open_caller(bool ansi, bool rip);

// The sysop alone at the keyboard (local mode), who presses the space bar
// whenever the door waits for a key.
void open_local_sysop();

MemoryLine& caller_line();

// This process's scratch directory, and a file written in it.
const std::string& scratch_dir();
std::string scratch_file(const char* name, const uint8_t* data, std::size_t size);

// Runs f; true when it left through one of the door's ways out, which is
// then closed as the run closes it (end_run).
template <class F>
bool ends_the_door(F f);

}  // namespace quill::fuzz

#include "app/run_end.h"
#include "door/time_watch.h"

template <class F>
bool quill::fuzz::ends_the_door(F f) {
    try {
        f();
    } catch (const LeavingDoor& leaving) {
        end_run(leaving.end);
        return true;
    }
    return false;
}
