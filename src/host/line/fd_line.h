// The host lines on descriptors: a socket, a pair of pipes, a pty or a serial
// device. Reads and writes never block; output is queued and goes out at
// flush, or as soon as the queue passes a few kilobytes. What the kernel
// refuses waits in the queue, which the transmitter shows busy past
// HIGH_WATER, until the idle wait sees room; output that the far side takes
// none of for LINE_STALL_LIMIT_MS counts as a lost carrier.
#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "host/line/host_line.h"
#include "host/os/idle.h"

namespace quill {

class FdLine : public HostLine {
public:
    // The descriptors stay open when the line goes; their flags are put back
    // by restore(). A descriptor that cannot be made non-blocking leaves
    // open_errno() set: such a line must not be used.
    FdLine(int in_fd, int out_fd);
    ~FdLine() override;

    // The errno of the call that kept the line from opening; 0 when it is open.
    int open_errno() const { return open_errno_; }

    std::size_t read(uint8_t* buf, std::size_t max) override;
    void write(const uint8_t* data, std::size_t n) override;
    void flush() override;
    bool can_write() override;
    bool carrier() override;
    bool stalled_out() override { return stalled_out_; }
    int poll_fd() override { return in_fd_; }
    void restore() override;

    // Puts a terminal on the input side (and on the output side, when that is
    // another terminal) in raw mode until restore(): no echo, no line
    // editing, no signals from keys, no CR/LF translation either way.
    void make_terminals_raw();
    // Waits (at most max_ms) until the queued output is written and, on a
    // socket or a terminal, until the kernel's send queue is empty too.
    bool drain(int max_ms) override;

    int in_fd() const { return in_fd_; }
    int out_fd() const { return out_fd_; }
    std::size_t queued() const { return pending_.size() - sent_; }
    int flushes() const { return flushes_; }

    // Queued output at which the transmitter shows busy.
    static constexpr std::size_t HIGH_WATER = 64 * 1024;
    // Queued output that is written at once, without waiting for a flush.
    static constexpr std::size_t FLUSH_AT = 4096;
    // The most the queue holds: the interfaces stop at HIGH_WATER, and a
    // string sent past it is not kept without bound.
    static constexpr std::size_t QUEUE_LIMIT = 2 * HIGH_WATER;

private:
    struct SavedTerminal {
        int fd = -1;
        termios modes{};
    };

    void lose_carrier() { alive_ = false; }
    void write_some();
    bool write_out(int64_t until_ms);  // false: the queue was not written by then
    bool kernel_queue_empty();
    // The stall clock: started when the kernel first refuses output, stopped
    // by every byte it takes; its timer drops the carrier at the limit.
    void note_refused();
    void note_taken();
    void stop_stall_clock();

    // Output the kernel would not take yet ends the next wait when it
    // would.
    struct OutputWatch : WaitSource {
        FdLine* line;
        explicit OutputWatch(FdLine* l) : line(l) {}
        int wait_fd() override { return line->out_fd_; }
        short wait_events() override { return line->queued() > 0 ? POLLOUT : 0; }
        void ready(short) override {
            line->refused_ = false;
            line->write_some();
        }
    };

    int in_fd_;
    int out_fd_;
    bool out_is_socket_ = false;
    bool alive_ = true;
    std::string pending_;
    std::size_t sent_ = 0;  // bytes at the front of pending_ already written
    int flushes_ = 0;
    int in_flags_ = -1;
    int out_flags_ = -1;
    SavedTerminal terminals_[2];
    bool restored_ = false;
    int open_errno_ = 0;
    // The kernel refused output: no write is tried until a wait sees room.
    bool refused_ = false;
    int stall_timer_ = 0;
    bool stalled_out_ = false;                      // the stall timer dropped the carrier
    const IdleState* stall_timer_state_ = nullptr;  // whose timer list holds it
    unsigned empty_read_wait_ = ~0u;                // idle wait count at the last empty read
    int64_t empty_read_ms_ = 0;
    OutputWatch output_watch_{this};
};

// The line, or nullptr with "what: <reason>" in *why when its descriptors
// could not be made non-blocking.
std::unique_ptr<HostLine> usable_line(std::unique_ptr<FdLine> line, const std::string& what,
                                      std::string* why);

// The line kinds of QUILL_LINE; nullptr with the reason in *why on failure.
std::unique_ptr<HostLine> open_stdio_line(std::string* why);
std::unique_ptr<HostLine> open_fd_line(int fd, std::string* why);
std::unique_ptr<HostLine> open_tcp_line(const std::string& host, const std::string& port,
                                        std::string* why);
std::unique_ptr<HostLine> open_serial_line(const std::string& path, std::string* why);

}  // namespace quill
