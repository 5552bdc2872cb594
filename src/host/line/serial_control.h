// What only a serial port has: the UART's speed and framing, DTR and RTS,
// hardware flow control, CTS and a modem. A line without a port has none of
// it (HostLine::serial_control() is null), and host_line.h's helpers answer
// for it as a port whose CTS is always up and whose settings change nothing.
#pragma once

namespace quill {

struct SerialControl {
    virtual ~SerialControl() = default;
    virtual bool cts() { return true; }
    // Speed and framing from the UART's divisor and line control.
    virtual void set_line(long /*speed*/, int /*data_bits*/, char /*parity*/, int /*stop_bits*/) {}
    virtual void set_modem_control(bool /*dtr*/, bool /*rts*/) {}
    virtual void set_flow_control(bool /*on*/) {}
    // A serial port with a modem on it: what the kernel has sent may still
    // sit in the modem's buffer.
    virtual bool is_modem() { return false; }
};

}  // namespace quill
