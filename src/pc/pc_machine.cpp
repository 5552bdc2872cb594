/*
 * Builds and takes down the serial hardware the door's drivers talk to. Installing first removes
 * earlier models, then makes sure there is a host line, and then attaches the interrupt
 * controllers and either a UART or the configured interface model. The line outlives a removal, so
 * a later install finds it set and reuses it.
 */
#include "pc/pc_machine.h"

#include <memory>

#include "host/console/console_stream.h"
#include "host/line/caller_line.h"
#include "host/line/host_line.h"
#include "host/os/idle.h"
#include "host/os/process_exit.h"
#include "host/os/signals.h"
#include "pc/interface_models.h"
#include "pc/pc_bus.h"
#include "pc/pc_state.h"

namespace quill {

namespace {

SerialHardware& hardware() {
    return pc_state().serial;
}

// The hooks look the line up when they run, so they follow a replaced line and do nothing once
// none is set.
void flush_host_line() {
    if (host_line() != nullptr) host_line()->flush();
}

void restore_host_line() {
    if (host_line() != nullptr) host_line()->restore();
}

}  // namespace

// This body runs before the members are destroyed, so the host never keeps a pointer to a freed
// line. A line set by someone else is left in place.
SerialHardware::~SerialHardware() {
    if (owned_line && host_line() == owned_line.get()) set_host_line(nullptr);
}

// Ports count from 0, so 2 is the first to use the configured base and IRQ.
UartPlace uart_place(int com_port, uint16_t configured_base, int configured_irq) {
    if (com_port == 0) return UartPlace{0x3F8, 4};
    if (com_port == 1) return UartPlace{0x2F8, 3};
    return UartPlace{configured_base, configured_irq};
}

bool install_serial_hardware(const PortSettings& settings) {
    SerialHardware& hw = hardware();
    hw.last_error.clear();
    remove_serial_hardware();
    if (host_line() == nullptr) {
        LineRequest request;
        request.socket_handle = settings.line_socket;
        request.ansi = settings.ansi;
        request.encoding = settings.line_encoding;
        request.rip = settings.rip;
        request.line_setting = settings.line_setting;
        request.telnet_setting = settings.telnet_setting;
        request.terminal_setting = settings.terminal_setting;
        LineChoice choice;
        hw.owned_line = open_caller_line(request, choice, &hw.last_error);
        // The note is shown even when opening failed, ahead of the error itself.
        if (!choice.note.empty()) sysop_note("QUILL: %s\n", choice.note.c_str());
        if (!hw.owned_line) {
            sysop_note("QUILL: %s\n", hw.last_error.c_str());
            return false;
        }
        set_host_line(hw.owned_line.get());
        install_signal_handling();
    }
    add_flush_hook(flush_host_line);
    add_restore_hook(restore_host_line);

    // The controllers come first because the UART is given a pointer to them.
    hw.pic = std::make_unique<Pic8259Pair>();
    attach_device(hw.pic.get());
    if (settings.com_interface == IFACE_STANDARD) {
        UartPlace place =
            uart_place(settings.com_port, settings.com_base_address, settings.com_irq);
        hw.uart = std::make_unique<Uart16550>(place.base, place.irq, hw.pic.get(), host_line());
        attach_device(hw.uart.get());
    }
    install_interface_models(host_line(), settings);
    return true;
}

void remove_serial_hardware() {
    remove_interface_models();
    SerialHardware& hw = hardware();
    // Devices leave the bus before they are freed, as the bus holds plain pointers; the UART goes
    // before the controllers it points to.
    if (hw.uart) detach_device(hw.uart.get());
    if (hw.pic) detach_device(hw.pic.get());
    hw.uart.reset();
    hw.pic.reset();
}

const std::string& serial_hardware_error() {
    return hardware().last_error;
}

Uart16550* installed_uart() {
    return hardware().uart.get();
}
Pic8259Pair* installed_pic() {
    return hardware().pic.get();
}

}  // namespace quill
