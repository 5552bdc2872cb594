// The drivers' part of one run: the local console and the port with its
// interfaces. It lives in the door's one run object (door/door_run.h), which
// binds it when the run begins; the drivers reach it through driver_state().
#pragma once

#include "drivers/digiboard_driver.h"
#include "drivers/int14_fossil_driver.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "drivers/uart_driver.h"

namespace quill {

struct DriverState {
    LocalConsole console;  // local_console.cpp
    PortDriver port;       // port.cpp, each interface's open and close; the run sets carrier_lost
    UartPort uart;         // uart_driver.cpp
    DigiBoardPort digiboard;  // digiboard_driver.cpp
    Int14Port int14;          // int14_fossil_driver.cpp
};

// The drivers' part of the run in progress.
DriverState& driver_state();
// The run object binds its part when it begins, and unbinds it when it ends
// (only if it is still the bound one: the next run binds before the last ends).
void bind_driver_state(DriverState* state);
void unbind_driver_state(const DriverState* state);

}  // namespace quill
