// A FOSSIL driver on interrupt 14h serving one port over the host line:
// initialise (1Ch when extended, 04h) with the signature 1954h, line setting
// (00h), status (03h: data ready, room to send, DCD), send without waiting
// (0Bh), receive (02h), peek (0Ch), purges (0Ah, 09h), flow control (0Fh and
// the extended 1Fh), DTR (06h) and de-initialise (1Dh, 05h). Calls for any
// other port number leave the registers as they are.
#pragma once

#include <vector>

#include "host/line/host_line.h"
#include "pc/bios_int14.h"
#include "pc/pc_bus.h"
#include "pc/serial_buffers.h"

namespace quill {

class FossilModel : public IoDevice, public Int14Handler {
public:
    FossilModel(uint16_t port, HostLine* line, bool extended);

    void call(Int14Registers& regs) override;

    bool claims(uint16_t) const override { return false; }
    uint8_t read_port(uint16_t) override { return 0xFF; }
    void write_port(uint16_t, uint8_t) override {}
    void service() override { buffers_.pump(); }
    // What the driver still holds for the caller goes to the host line.
    void send_pending() { buffers_.send_pending(); }
    int poll_fd() override { return buffers_.poll_fd(); }

    bool extended;         // answers 1Ch (and 1Dh, 1Fh) besides 04h
    bool stalled = false;  // a transmitter that takes nothing (0Bh returns 0)

    std::vector<Int14Registers> calls;  // every call, with the registers passed in
    bool initialised = false;
    int closed_with = -1;  // the de-initialise function last called
    long speed = 2400;     // as the driver was loaded, until 00h sets it
    int data_bits = 8;
    char parity = 'N';
    int stop_bits = 1;
    bool dtr = false;
    bool flow_control = false;
    uint8_t line_flags = 0;  // the extended line-control flags of 1Fh

private:
    uint8_t status_ah() const;
    uint8_t status_al() const;
    void set_flow(bool on);

    uint16_t port_;
    SerialBuffers buffers_;
};

}  // namespace quill
