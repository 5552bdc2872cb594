/*
 * Serves the FOSSIL calls of one port from receive and transmit buffers that are pumped at the
 * start of each call accepted for that port. The extended functions return early with the
 * registers untouched when the driver is not extended. Settings are kept in fields whether or not
 * a line exists, and reach the line only when there is one.
 */
#include "pc/fossil_model.h"

namespace quill {

namespace {

constexpr uint16_t SIGNATURE = 0x1954;
// Function 00h: the speed in AL bits 5-7.
constexpr long SPEEDS[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

}  // namespace

FossilModel::FossilModel(uint16_t port, HostLine* line, bool is_extended)
    : extended(is_extended), port_(port), buffers_(line, 4096, 4096) {}

uint8_t FossilModel::status_ah() const {
    uint8_t ah = 0;
    if (buffers_.rx_ready()) ah |= 0x01;
    if (buffers_.tx_room() && !stalled) ah |= 0x20;
    if (buffers_.tx_empty()) ah |= 0x40;
    return ah;
}

uint8_t FossilModel::status_al() const {
    // Bit 3 is always set by a FOSSIL driver.
    return static_cast<uint8_t>(0x08 | (buffers_.carrier() ? 0x80 : 0x00));
}

// Shared by 0Fh and 1Fh, so the recorded state and the line change together.
void FossilModel::set_flow(bool on) {
    flow_control = on;
    if (buffers_.line() != nullptr) set_line_flow_control(*buffers_.line(), on);
}

void FossilModel::call(Int14Registers& r) {
    calls.push_back(r);
    if (r.dx != port_) return;
    buffers_.pump();
    switch (r.ah()) {
        case 0x1C:  // extended initialise
            // AX keeps 1Ch in AH instead of the signature, so a caller can see the refusal and
            // turn to 04h.
            if (!extended) return;
            r.ax = SIGNATURE;
            r.bx = 0x051B;  // revision 5, functions up to 1Bh
            initialised = true;
            closed_with = -1;
            return;
        case 0x04:
            r.ax = SIGNATURE;
            r.bx = 0x051B;
            initialised = true;
            closed_with = -1;
            return;
        case 0x00: {  // line setting
            uint8_t al = r.al();
            // The shift leaves 0 to 7, so the index always fits the table. AL = E3h gives entry 7,
            // 9600, with no parity, 1 stop bit and 8 data bits.
            speed = SPEEDS[al >> 5];
            // Both parity bits must be tested first, since even parity also has the odd bit, 08h,
            // set. 10h alone counts as none.
            parity = (al & 0x18) == 0x18 ? 'E' : (al & 0x08) ? 'O' : 'N';
            stop_bits = (al & 0x04) ? 2 : 1;
            data_bits = (al & 0x03) + 5;
            if (buffers_.line() != nullptr)
                set_line_framing(*buffers_.line(), speed, data_bits, parity, stop_bits);
            r.set_ah(status_ah());
            r.set_al(status_al());
            return;
        }
        case 0x03:
            r.set_ah(status_ah());
            r.set_al(status_al());
            return;
        case 0x0B:  // send without waiting
            if (!stalled && buffers_.put(r.al())) {
                // Pumping again lets the byte go to the line now instead of at the next call or
                // idle wait.
                buffers_.pump();
                r.ax = 0x0001;
            } else {
                r.ax = 0x0000;
            }
            return;
        case 0x02: {  // receive; the door asks only when data is ready
            int b = buffers_.take();
            // A received 41h returns 0041h, so AH = 80h can only mean that nothing was there.
            r.ax = b < 0 ? 0x8000 : static_cast<uint16_t>(b);
            return;
        }
        case 0x0C: {  // peek
            int b = buffers_.peek();
            // A byte of FFh comes back as 00FFh, distinct from the FFFFh of an empty buffer.
            r.ax = b < 0 ? 0xFFFF : static_cast<uint16_t>(b);
            return;
        }
        case 0x0A:
            buffers_.purge_input();
            return;
        case 0x09:
            buffers_.purge_output();
            return;
        case 0x0F:  // flow control: bit 1 is CTS/RTS
            set_flow((r.al() & 0x02) != 0);
            return;
        case 0x1F:  // extended line control
            if (!extended) return;
            // AL = 00h reads the flags and 01h stores them; other values change nothing but still
            // return AX = 0.
            if (r.al() == 0x00) {
                r.set_bl(line_flags);
            } else if (r.al() == 0x01) {
                line_flags = r.bl();
                set_flow((line_flags & 0x02) != 0);
            }
            r.ax = 0x0000;
            return;
        case 0x06:  // DTR
            dtr = (r.al() & 0x01) != 0;
            if (buffers_.line() != nullptr) set_line_modem_control(*buffers_.line(), dtr, true);
            return;
        case 0x1D:
            if (!extended) return;
            // Only the recorded state changes here: bytes still queued stay in the buffers for a
            // later pump.
            initialised = false;
            closed_with = 0x1D;
            return;
        case 0x05:
            initialised = false;
            closed_with = 0x05;
            return;
        default:
            return;
    }
}

}  // namespace quill
