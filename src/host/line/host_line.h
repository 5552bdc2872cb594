// The host's connection to the caller: the far side of the virtual serial
// hardware. Chosen by QUILL_LINE: unset or "stdio" (standard input and output),
// "fd:N", "tcp:HOST:PORT", or the path of a serial device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/line/serial_control.h"

namespace quill {

// The caller's screen in character cells as the line learnt it (telnet's
// window size, the terminal's answer to the probe); 0 when nothing told.
struct ScreenSize {
    int columns = 0;
    int rows = 0;
};

struct HostLine {
    virtual ~HostLine() = default;
    // Non-blocking: up to max bytes that have arrived; 0 when none.
    virtual std::size_t read(uint8_t* buf, std::size_t max) = 0;
    // Queues bytes for the caller; they go out at flush (or when the queue is large).
    virtual void write(const uint8_t* data, std::size_t n) = 0;
    virtual void flush() = 0;
    // The host can take more output now (false: the transmitter shows busy).
    virtual bool can_write() { return true; }
    virtual bool carrier() = 0;  // DCD: the caller is still there
    // The carrier counts as gone because the line took no byte of pending
    // output for LINE_STALL_LIMIT_MS, not because the caller hung up.
    virtual bool stalled_out() { return false; }
    // Descriptor to poll for input, or -1.
    virtual int poll_fd() { return -1; }
    // Hands over what is queued and waits, at most max_ms, until the far
    // side has taken it all (a terminal's output queue, a socket's send
    // queue, a pipe's write); false when the time ran out first.
    virtual bool drain(int /*max_ms*/) {
        flush();
        return true;
    }
    // The port's own controls (host/line/serial_control.h); null for a line
    // that is no serial port.
    virtual SerialControl* serial_control() { return nullptr; }
    // Puts back whatever the line changed (a pty's modes).
    virtual void restore() {}
    // The caller's screen as far as the line has learnt it so far.
    virtual ScreenSize screen_size() { return {}; }
};

// The port's controls of a line that may have none (CTS then always up, the
// settings going nowhere).
inline bool line_cts(HostLine& line) {
    SerialControl* serial = line.serial_control();
    return serial == nullptr || serial->cts();
}

inline bool line_is_modem(HostLine& line) {
    SerialControl* serial = line.serial_control();
    return serial != nullptr && serial->is_modem();
}

inline void set_line_framing(HostLine& line, long speed, int data_bits, char parity,
                             int stop_bits) {
    if (SerialControl* serial = line.serial_control())
        serial->set_line(speed, data_bits, parity, stop_bits);
}

inline void set_line_modem_control(HostLine& line, bool dtr, bool rts) {
    if (SerialControl* serial = line.serial_control()) serial->set_modem_control(dtr, rts);
}

inline void set_line_flow_control(HostLine& line, bool on) {
    if (SerialControl* serial = line.serial_control()) serial->set_flow_control(on);
}

HostLine* host_line();
void set_host_line(HostLine* line);

// The current line's screen_size(), unknown without a line.
ScreenSize caller_screen_size();

// Runs the flush hooks, then drains the current line (true without one),
// waiting no longer than the end's deadline allows.
bool drain_host_line(int max_ms);

// How long the run's end may wait for the line to take what it says.
inline constexpr int END_DRAIN_MS = 10000;
// A line that takes no byte of pending output for as long as the door waits
// for a caller's answer (four minutes) counts as one whose carrier is gone.
inline constexpr int64_t LINE_STALL_LIMIT_MS = 240000;

// From deadline_ms (monotonic) on, nothing waits for the line any more: the
// run's end has that long to say goodbye. An earlier deadline stays.
void limit_line_waits(int64_t deadline_ms);
// The deadline set, or -1 while the run goes on.
int64_t line_wait_deadline();
// Milliseconds a wait for the line may still take: max_ms, or less when the
// end's deadline comes sooner (never below 0).
int line_wait_allowed(int max_ms);

// Opens the line QUILL_LINE (as the run read it) names; nullptr (with
// errno-style reason in *why) when it cannot be opened.
std::unique_ptr<HostLine> open_host_line_from_env(const std::string& line_setting,
                                                  std::string* why = nullptr);

// QUILL_LINE=fd:N names a descriptor the BBS must have handed over. Checked
// before the door opens any file of its own, which could otherwise take that
// number: "" when it is open and neither a regular file nor a directory, or
// when QUILL_LINE names no descriptor; else why not.
std::string check_named_descriptor(const std::string& line_setting);

// An in-memory line for tests: the caller's bytes are scripted, what the door
// sends is collected.
struct MemoryLine : HostLine, SerialControl {
    std::string input;    // bytes still to arrive
    std::string output;   // everything flushed to the caller
    std::string pending;  // written but not flushed yet
    bool carrier_up = true;
    bool hang_up_when_drained = false;  // carrier drops once input is used up
    bool modem = false;                 // stands for a serial port with a modem
    int writes = 0;                     // flushes that carried bytes

    std::size_t read(uint8_t* buf, std::size_t max) override;
    void write(const uint8_t* data, std::size_t n) override;
    void flush() override;
    bool carrier() override;
    // Only a line that stands for a modem's port has serial controls.
    SerialControl* serial_control() override { return modem ? this : nullptr; }
    bool is_modem() override { return modem; }
    // Everything the caller has been sent so far, flushed or not.
    std::string sent() const { return output + pending; }
};

}  // namespace quill
