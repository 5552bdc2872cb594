/*
 * Carries the port operations out as INT 14h calls, once for an extended BIOS and once for a
 * FOSSIL driver. Requests go through call(), which loads the registers, and the answers are read
 * from the registers it hands back. The port number comes from the run's Int14Port, so an open
 * function has to run before the others. A successful open also makes its interface the active
 * one, which fossil_set_line checks. Both send functions share tx_given_up, which either open
 * clears.
 */
#include "drivers/int14_fossil_driver.h"

#include "drivers/driver_state.h"
#include "drivers/port.h"
#include "drivers/send_wait.h"
#include "model/port_settings.h"
#include "pc/bios_int14.h"
#include "pc/pc_bus.h"

namespace quill {

namespace {

// This interface's part of the run's driver state.
Int14Port& int14_port() {
    return driver_state().int14;
}

Int14Registers call(uint16_t port, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0) {
    Int14Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    regs.cx = cx;
    regs.dx = port;
    call_int14(regs);
    return regs;
}

// Also packs the byte pairs that ebios_open passes in BX and CX, not only AX.
uint16_t ah_al(uint8_t ah, uint8_t al) {
    return static_cast<uint16_t>((ah << 8) | al);
}

Int14Registers ebios(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0) {
    return call(int14_port().ebios_port, ah_al(ah, al), bx, cx);
}

Int14Registers fossil(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0) {
    return call(int14_port().fossil_port, ah_al(ah, al), bx, cx);
}

}  // namespace

// ---- INT14 with the extended BIOS ----

int ebios_speed_code(int32_t speed) {
    // A whole range shares this code: 115200, for example, gives 0x0C.
    if (speed >= 65536 && speed <= 131071) return 0x0C;
    switch (speed) {
        case 57600:
            return 0x0A;
        case 38400:
            return 0x09;
        case 19200:
            return 0x08;
        case 9600:
            return 0x07;
        case 4800:
            return 0x06;
        case 2400:
            return 0x05;
        case 1200:
            return 0x04;
        case 300:
            return 0x02;
        default:
            return -1;
    }
}

// The active interface goes to standard first, so a refused open leaves it there. The port is
// stored before the first ebios() call because that helper reads it.
int ebios_open(uint16_t port, int32_t speed, int parity, int data_bits, int stop_bits) {
    driver_state().port.active_interface = IFACE_STANDARD;
    int14_port().ebios_port = port;
    int14_port().tx_given_up = false;

    Int14Registers r = ebios(0x06, 0x00);
    // AX coming back just as it was sent means nothing handled the call.
    if (r.ax == 0x0600 || r.ah() == 0xFF) return 1;
    r = call(port, 0xF400);
    if (r.ax == 0xF400 || r.ah() == 0xFF) return 2;

    int code = ebios_speed_code(speed);
    if (code < 0) return 3;
    // At 9600 with parity 0, 8 data bits and 1 stop bit, BX is 0x0000 and CX is 0x0307.
    ebios(0x04, 0x00, ah_al(static_cast<uint8_t>(parity), static_cast<uint8_t>(stop_bits - 1)),
          ah_al(static_cast<uint8_t>(data_bits - 5), static_cast<uint8_t>(code)));

    call(port, 0x2000);
    ebios(0x1E, 0x00, 0x0012, 0x0000);
    ebios(0x09);
    call(port, 0xFB13);

    driver_state().port.active_interface = IFACE_INT14;
    return 0;
}

// Each try offers the byte itself; bit 7 set in the returned AH means it was not taken.
void ebios_send_byte(uint8_t b) {
    // The byte is lost only when the resident driver took nothing until the
    // end's deadline.
    wait_for_room(int14_port().tx_given_up, [b] { return (ebios(0x01, b).ah() & 0x80) == 0; });
}

int ebios_get_byte() {
    Int14Registers r = ebios(0xFC);
    if ((r.ah() & 0x80) != 0) return -1;
    return r.al();
}

bool ebios_rx_empty() {
    return ebios(0x0A).ax == 0;
}

int ebios_peek_input() {
    Int14Registers r = ebios(0x08);
    if (r.ah() == 0xFF) return 0;
    return r.al();
}

bool ebios_carrier() {
    return (ebios(0x03).al() & 0x80) != 0;
}

void ebios_purge_input() {
    ebios(0x10);
}

void ebios_purge_output() {
    ebios(0x11);
}

void ebios_set_flow_control(bool on) {
    // The door only switches flow control on.
    if (on) ebios(0x1E, 0x00, 0x0012, 0x0000);
}

// ---- FOSSIL ----

int fossil_open(uint16_t port) {
    int14_port().fossil_port = port;
    int14_port().fossil_extended = false;
    int14_port().tx_given_up = false;
    // The function that answers with the signature decides fossil_extended, which later selects
    // the matching de-initialise call and the flow control method.
    if (fossil(0x1C, 0x00, 0, 0).ax == FOSSIL_SIGNATURE) {
        int14_port().fossil_extended = true;
    } else if (fossil(0x04, 0x00, 0, 0).ax != FOSSIL_SIGNATURE) {
        return 1;
    }
    fossil(0x0F, 0xF2);  // CTS/RTS flow control
    fossil(0x06, 0x01);  // raise DTR
    driver_state().port.active_interface = IFACE_FOSSIL;
    return 0;
}

int fossil_line_bits(int stop_bits, int data_bits, int parity, int32_t speed) {
    int speed_bits;
    switch (speed) {
        case 38400:
            speed_bits = 0x20;
            break;
        case 19200:
            speed_bits = 0x00;
            break;
        case 9600:
            speed_bits = 0xE0;
            break;
        case 4800:
            speed_bits = 0xC0;
            break;
        case 2400:
            speed_bits = 0xA0;
            break;
        case 1200:
            speed_bits = 0x80;
            break;
        case 600:
            speed_bits = 0x60;
            break;
        case 300:
            speed_bits = 0x40;
            break;
        default:
            return -1;
    }
    int parity_bits;
    switch (parity) {
        case 0:
            parity_bits = 0x00;
            break;
        case 1:
            parity_bits = 0x08;
            break;
        case 2:
            parity_bits = 0x18;
            break;
        default:
            return -1;
    }
    // 9600, parity 0, 8 data bits and 1 stop bit give 0xE0 | 0 | 0 | 3 = 0xE3. Zero speed bits are
    // valid (19200), so refusal needs -1.
    return speed_bits | ((stop_bits - 1) * 4) | parity_bits | (data_bits - 5);
}

int fossil_set_line(int stop_bits, int data_bits, int parity, int32_t speed) {
    if (driver_state().port.active_interface != IFACE_FOSSIL || speed < 0 || speed > 0xFFFF)
        return 1;
    int bits = fossil_line_bits(stop_bits, data_bits, parity, speed);
    if (bits < 0) return 1;
    fossil(0x00, static_cast<uint8_t>(bits));
    return 0;
}

void fossil_close() {
    // The flag must be read here before it is cleared below.
    fossil(int14_port().fossil_extended ? 0x1D : 0x05);
    driver_state().port.active_interface = IFACE_STANDARD;
    int14_port().fossil_extended = false;
}

// The byte is offered only once the status shows room, and counts as sent only when AX returns 1;
// otherwise the wait goes on.
void fossil_send_byte(uint8_t b) {
    wait_for_room(int14_port().tx_given_up,
                  [b] { return (fossil(0x03).ah() & 0x20) != 0 && fossil(0x0B, b).ax == 0x0001; });
}

int fossil_get_byte() {
    // Function 02h waits for a character, so the status is checked first to keep an empty buffer
    // from blocking the door.
    if ((fossil(0x03).ah() & 0x01) == 0) return -1;
    return fossil(0x02).al();
}

bool fossil_rx_empty() {
    return (fossil(0x03).ah() & 0x01) == 0;
}

int fossil_peek_input() {
    Int14Registers r = fossil(0x0C);
    // The whole of AX is compared, so a waiting 0xFF character with another AH is still returned.
    if (r.ax == 0xFFFF) return 0;
    return r.al();
}

bool fossil_carrier() {
    return (fossil(0x03).al() & 0x80) != 0;
}

void fossil_purge_input() {
    fossil(0x0A);
    fossil(0x03);
}

void fossil_purge_output() {
    fossil(0x09);
}

void fossil_set_flow_control(bool on) {
    if (!on) return;  // the door only switches flow control on
    if (int14_port().fossil_extended) {
        // The current flags are read first so that setting 0x02 keeps the others: 0x01 becomes
        // 0x03.
        uint8_t flags = fossil(0x1F, 0x00).bl();
        fossil(0x1F, 0x01, static_cast<uint16_t>(flags | 0x02));
    } else {
        fossil(0x0F, 0xF2);
    }
}

}  // namespace quill
