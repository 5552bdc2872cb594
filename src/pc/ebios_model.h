// An extended BIOS on interrupt 14h serving one port over the host line:
// the presence calls (AH = 06h, AX = F400h), extended initialise (04h),
// send (01h), receive (FCh), count (0Ah), peek (08h), status (03h, DCD in
// AL bit 7), purges (10h, 11h), flow control (1Eh) and the set-up calls
// 2000h, 09h and FB13h. Calls for any other port number fail with AH = FFh.
#pragma once

#include <vector>

#include "host/line/host_line.h"
#include "pc/bios_int14.h"
#include "pc/pc_bus.h"
#include "pc/serial_buffers.h"

namespace quill {

class EbiosModel : public IoDevice, public Int14Handler {
public:
    EbiosModel(uint16_t port, HostLine* line);

    void call(Int14Registers& regs) override;

    // On the bus only to move bytes at idle waits; it claims no I/O port.
    bool claims(uint16_t) const override { return false; }
    uint8_t read_port(uint16_t) override { return 0xFF; }
    void write_port(uint16_t, uint8_t) override {}
    void service() override { buffers_.pump(); }
    // What the driver still holds for the caller goes to the host line.
    void send_pending() { buffers_.send_pending(); }
    int poll_fd() override { return buffers_.poll_fd(); }

    bool has_extension = true;  // answers AX = F400h
    bool stalled = false;       // a transmitter that takes nothing (01h times out)

    std::vector<Int14Registers> calls;  // every call, with the registers passed in
    long speed = 0;
    int data_bits = 0;
    char parity = 'N';
    int stop_bits = 0;
    bool flow_control = false;

private:
    uint8_t line_status() const;
    uint8_t modem_status() const;

    uint16_t port_;
    SerialBuffers buffers_;
};

}  // namespace quill
