/*
 * Sends each serial operation to one of four drivers by switching on the active interface in the
 * shared driver state, with the standard UART as the default. Opening and closing choose by the
 * settings instead, because the active code names an interface only once its own open has
 * succeeded. Opening therefore comes first: the driver's open sets the code, and the purges that
 * follow already go through the dispatch. Sending and taking a byte check the carrier first, while
 * peeking, testing for empty and purging do not.
 */
#include "drivers/port.h"

#include "drivers/digiboard_driver.h"
#include "drivers/driver_state.h"
#include "drivers/int14_fossil_driver.h"
#include "drivers/uart_driver.h"
#include "host/console/local_keyboard.h"
#include "host/line/host_line.h"

namespace quill {

namespace {

int active() {
    return driver_state().port.active_interface;
}

// Makes no carrier check of its own. Its callers make one first, so a whole string costs a single
// check rather than one for each byte.
void send_one(uint8_t b) {
    switch (active()) {
        case IFACE_DIGIBOARD:
            digi_send_byte(b);
            break;
        case IFACE_INT14:
            ebios_send_byte(b);
            break;
        case IFACE_FOSSIL:
            fossil_send_byte(b);
            break;
        default:
            uart_send_byte(b);
            break;
    }
}

}  // namespace

bool open_comm_port(const PortSettings& settings) {
    const PortSettings& p = settings;
    // Stored before the open is tried, so the settings stay behind even when the interface
    // refuses. A later close still picks its driver from them; for the UART that does no harm, as
    // uart_close returns at once when the port is not open.
    driver_state().port.settings = settings;
    // Starts as a failure, so an interface code that no case handles is refused without touching
    // any driver.
    int result = 1;
    switch (p.com_interface) {
        case IFACE_STANDARD:
            result = uart_open(p.com_port, p.com_base_address, static_cast<uint16_t>(p.com_irq),
                               UART_RING_SIZE);
            break;
        case IFACE_DIGIBOARD:
            result = digi_open(p.digiboard_address, p.digiboard_io_port, p.digiboard_channel,
                               p.port_speed, 0, 8, 1);
            break;
        case IFACE_INT14:
            result = ebios_open(p.digiboard_channel, p.port_speed, 0, 8, 1);
            break;
        case IFACE_FOSSIL:
            result = fossil_open(static_cast<uint16_t>(p.com_port));
            break;
        default:
            break;
    }
    if (result != 0) return false;
    // The line is set up only after a successful open, since uart_set_line refuses a port that is
    // not open. DigiBoard and INT14 already received the speed in their open call and only need
    // emptying. The UART needs no purge, as uart_open starts with an empty ring.
    switch (p.com_interface) {
        case IFACE_STANDARD:
            uart_set_line(0, 8, p.port_speed);
            break;
        case IFACE_FOSSIL:
            fossil_set_line(1, 8, 0, p.port_speed);
            port_purge_input();
            port_purge_output();
            break;
        default:
            port_purge_input();
            port_purge_output();
            break;
    }
    return true;
}

void close_comm_port() {
    switch (driver_state().port.settings.com_interface) {
        case IFACE_STANDARD:
            uart_close();
            break;
        case IFACE_FOSSIL:
            fossil_close();
            break;
        default:
            break;
    }
}

bool port_carrier() {
    switch (active()) {
        case IFACE_DIGIBOARD:
            return digi_carrier();
        case IFACE_INT14:
            return ebios_carrier();
        case IFACE_FOSSIL:
            return fossil_carrier();
        default:
            return uart_carrier();
    }
}

void check_carrier() {
    // With no handler installed a lost carrier goes unnoticed here, and the caller carries on with
    // its send or read.
    if (!port_carrier() && driver_state().port.carrier_lost != nullptr)
        driver_state().port.carrier_lost();
}

void port_send_byte(uint8_t b) {
    check_carrier();
    send_one(b);
}

void port_send_text(const char* text) {
    check_carrier();
    // Stops at the terminating zero, so a zero byte can't be sent this way; port_send_byte can
    // send one. The text must not be null.
    for (const char* p = text; *p != '\0'; ++p)
        send_one(static_cast<uint8_t>(*p));
}

bool port_rx_empty() {
    switch (active()) {
        case IFACE_DIGIBOARD:
            return digi_rx_empty();
        case IFACE_INT14:
            return ebios_rx_empty();
        case IFACE_FOSSIL:
            return fossil_rx_empty();
        default:
            return uart_rx_empty();
    }
}

int port_get_byte() {
    // Comes before the read, so once the carrier has dropped and a handler is installed, bytes
    // still waiting in the driver are not handed out.
    check_carrier();
    switch (active()) {
        case IFACE_DIGIBOARD:
            return digi_get_byte();
        case IFACE_INT14:
            return ebios_get_byte();
        case IFACE_FOSSIL:
            return fossil_get_byte();
        default:
            return uart_get_byte();
    }
}

int port_peek_input() {
    // The sysop's keyboard comes first, as the BIOS keyboard status does.
    LocalKeyboard* keyboard = local_keyboard();
    if (keyboard != nullptr && keyboard->key_waiting()) {
        uint16_t key = keyboard->peek_key();
        // A key code of 0x100 or more answers 0, the same as nothing waiting, even if the line
        // holds a byte: code 0x41 gives 0x41, but 0x13B gives 0. The line is not looked at until
        // no local key waits.
        return key < 0x100 ? key : 0;
    }
    switch (active()) {
        case IFACE_DIGIBOARD:
            return digi_peek_input();
        case IFACE_INT14:
            return ebios_peek_input();
        case IFACE_FOSSIL:
            return fossil_peek_input();
        default:
            return uart_peek_byte();
    }
}

void port_purge_input() {
    switch (active()) {
        case IFACE_DIGIBOARD:
            digi_purge_input();
            break;
        case IFACE_INT14:
            ebios_purge_input();
            break;
        case IFACE_FOSSIL:
            fossil_purge_input();
            break;
        default:
            uart_purge_input();
            break;
    }
}

void port_purge_output() {
    switch (active()) {
        case IFACE_DIGIBOARD:
            digi_purge_output();
            break;
        case IFACE_INT14:
            ebios_purge_output();
            break;
        case IFACE_FOSSIL:
            fossil_purge_output();
            break;
        default:
            break;  // the standard UART has no transmit buffer
    }
}

void port_set_flow_control(bool on) {
    switch (active()) {
        case IFACE_DIGIBOARD:
            digi_set_flow_control(on);
            break;
        case IFACE_INT14:
            ebios_set_flow_control(on);
            break;
        case IFACE_FOSSIL:
            fossil_set_flow_control(on);
            break;
        default:
            uart_set_flow_control(on);
            // A host serial device does the RTS/CTS handshake itself once
            // told; the UART's RTS bit alone cannot say so.
            if (host_line() != nullptr) set_line_flow_control(*host_line(), on);
            break;
    }
}

}  // namespace quill
