// The drivers' part of one run: the local console and the port with its
// interfaces. It lives in the door's one run object (door/door_run.h), which
// hands it to the drivers through driver_state().
#pragma once

#include "drivers/digiboard_driver.h"
#include "drivers/int14_fossil_driver.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "drivers/uart_driver.h"

namespace quill {

struct DriverState {
    LocalConsole console;  // local_console.cpp
    PortDriver port;       // port.cpp, and each interface's open and close
    UartPort uart;         // uart_driver.cpp
    DigiBoardPort digiboard;
    Int14Port int14;
};

// The drivers' part of the run in progress.
DriverState& driver_state();

}  // namespace quill
