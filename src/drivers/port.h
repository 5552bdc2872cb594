// The door's serial port: the operations every other subsystem uses,
// dispatched to the configured interface (standard UART, DigiBoard,
// INT14/EBIOS or FOSSIL).
#pragma once

#include <cstdint>

#include "model/port_settings.h"

namespace quill {

// The active interface code (IFACE_*): set only when an interface's open has
// succeeded; IFACE_STANDARD during an open and after a close. The drivers of
// the other interfaces set it from their open and close.
// carrier_lost is what the door does when the carrier drops (it does not
// return); the door's run object sets it. serve_send_wait is what the door
// does while a send waits for the line to take more, as a key wait would
// (it may end the run); it answers the milliseconds until it wants to run
// again, -1 for not before the line takes more.
struct PortDriver {
    int active_interface = 0;
    void (*carrier_lost)() = nullptr;
    int (*serve_send_wait)() = nullptr;
    PortSettings settings;  // what the last open was given
};

// Opens the interface the settings name (configuration line 5); false when
// it refused to open.
bool open_comm_port(const PortSettings& settings);
// Standard: uart_close; FOSSIL: fossil_close; DigiBoard and INT14: nothing.
void close_comm_port();
// True while the interface shows a carrier.
bool port_carrier();
// Carrier low: the installed carrier_lost, which does not return.
void check_carrier();

void port_send_byte(uint8_t b);
void port_send_text(const char* text);
bool port_rx_empty();
int port_get_byte();    // 0-255, or -1 when nothing is waiting
int port_peek_input();  // a local key's code, else the next byte untaken, else 0
void port_purge_input();
void port_purge_output();
void port_set_flow_control(bool on);

}  // namespace quill
