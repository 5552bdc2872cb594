// The virtual serial hardware of the configured port: the host line that is
// the caller's connection, the interrupt controllers and, for the standard
// interface, a 16550 at the base and IRQ the door will open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/line/host_line.h"
#include "model/port_settings.h"
#include "pc/pic_8259.h"
#include "pc/uart_16550.h"

namespace quill {

// The serial hardware's part of the PC (pc/pc_state.h). The line comes
// first: the devices that write to it go before it does.
struct SerialHardware {
    SerialHardware() = default;
    // A line it opened leaves the host with it.
    ~SerialHardware();
    SerialHardware(const SerialHardware&) = delete;
    SerialHardware& operator=(const SerialHardware&) = delete;

    std::unique_ptr<HostLine> owned_line;  // opened from QUILL_LINE; none when one was set
    std::unique_ptr<Pic8259Pair> pic;
    std::unique_ptr<Uart16550> uart;
    std::string last_error;  // serial_hardware_error
};

// Called by the door opening before open_comm_port, with a caller on line.
// Uses the host line already set (a test's), or opens the one QUILL_LINE
// names; then attaches the models. false when the line cannot be opened: no
// UART answers then, so the port opening fails as for a missing UART.
bool install_serial_hardware(const PortSettings& settings);
// Detaches the models (the host line stays).
void remove_serial_hardware();
// Why the last install_serial_hardware failed.
const std::string& serial_hardware_error();

Uart16550* installed_uart();
Pic8259Pair* installed_pic();

// Where the UART of a port sits: COM1 and COM2 at their fixed base and IRQ,
// COM3 to COM8 at the configured ones.
struct UartPlace {
    uint16_t base;
    int irq;
};
UartPlace uart_place(int com_port, uint16_t configured_base, int configured_irq);

}  // namespace quill
