/*
 * Answers interrupt 14h calls for one port by moving bytes through receive and transmit buffers
 * tied to the host line. A call is recorded, checked against the port in DX and then pumps the
 * buffers, so its answer reflects what the line has delivered by then. Results go back in the
 * caller's own registers, and line settings are kept in fields and passed on when there is a line.
 */
#include "pc/ebios_model.h"

namespace quill {

namespace {

// Extended initialise speed codes 00h to 0Ch.
constexpr long SPEEDS[] = {110,  150,   300,   600,   1200,  2400,  4800,
                           9600, 19200, 38400, 57600, 76800, 115200};

}  // namespace

EbiosModel::EbiosModel(uint16_t port, HostLine* line) : port_(port), buffers_(line, 4096, 4096) {}

// A stall hides only the room bit, 20h; the empty bit, 40h, still follows the transmit buffer.
uint8_t EbiosModel::line_status() const {
    uint8_t lsr = 0;
    if (buffers_.rx_ready()) lsr |= 0x01;
    if (buffers_.tx_room() && !stalled) lsr |= 0x20;
    if (buffers_.tx_empty()) lsr |= 0x40;
    return lsr;
}

uint8_t EbiosModel::modem_status() const {
    uint8_t msr = 0;
    if (buffers_.cts()) msr |= 0x10;
    if (buffers_.carrier()) msr |= 0xA0;  // DCD, and DSR with it
    return msr;
}

void EbiosModel::call(Int14Registers& r) {
    calls.push_back(r);
    if (r.dx != port_) {
        r.set_ah(0xFF);
        return;
    }
    buffers_.pump();
    switch (r.ah()) {
        case 0x06:  // presence
            if (r.al() == 0x00) r.ax = 0x0000;
            return;
        case 0xF4:
            // Without the extension AX goes back as F400h, which is how the caller can tell that
            // it is absent.
            if (r.al() == 0x00 && has_extension) r.ax = 0x0000;
            return;
        case 0x04: {  // extended initialise
            // A code above 0Ch keeps the previous speed, while the rest of the framing still
            // applies.
            if (r.cl() < sizeof SPEEDS / sizeof SPEEDS[0]) speed = SPEEDS[r.cl()];
            parity = r.bh() == 1 ? 'O' : r.bh() == 2 ? 'E' : 'N';
            stop_bits = r.bl() + 1;
            // CH = 3 gives 8 data bits, as BL = 0 gives 1 stop bit.
            data_bits = r.ch() + 5;
            if (buffers_.line() != nullptr)
                set_line_framing(*buffers_.line(), speed, data_bits, parity, stop_bits);
            r.set_ah(line_status());
            r.set_al(modem_status());
            return;
        }
        case 0x01:  // send
            // The stall is tested first, so a refused byte never enters the buffer. Stalled with
            // both directions empty, AH is 80h | 40h = C0h.
            if (stalled || !buffers_.put(r.al())) {
                r.set_ah(static_cast<uint8_t>(0x80 | line_status()));
            } else {
                buffers_.pump();
                r.set_ah(line_status());
            }
            return;
        case 0xFC: {  // receive without waiting
            int b = buffers_.take();
            // With nothing waiting only AH changes; AL keeps what the caller passed.
            if (b < 0) {
                r.set_ah(0x80);
            } else {
                r.set_ah(0x00);
                r.set_al(static_cast<uint8_t>(b));
            }
            return;
        }
        case 0x0A:  // bytes waiting
            r.ax = static_cast<uint16_t>(buffers_.rx_count());
            return;
        case 0x08: {  // peek
            int b = buffers_.peek();
            if (b < 0) {
                r.set_ah(0xFF);
            } else {
                r.set_ah(0x00);
                r.set_al(static_cast<uint8_t>(b));
            }
            return;
        }
        case 0x03:  // status
            r.set_ah(line_status());
            r.set_al(modem_status());
            return;
        case 0x10:
            buffers_.purge_input();
            return;
        case 0x11:
            buffers_.purge_output();
            return;
        case 0x1E:  // flow control
            flow_control = r.bl() != 0;
            if (buffers_.line() != nullptr) set_line_flow_control(*buffers_.line(), flow_control);
            r.ax = 0x0000;
            return;
        case 0x20:
        case 0x09:
        case 0xFB:  // set-up calls the door makes at open: accepted
            r.ax = 0x0000;
            return;
        default:
            return;
    }
}

}  // namespace quill
