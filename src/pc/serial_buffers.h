// The receive and transmit buffers of a resident serial driver (an extended
// BIOS, a FOSSIL driver) and their far side, the host line. Bytes move only
// when the door calls the driver or the bus idles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "host/line/host_line.h"

namespace quill {

class SerialBuffers {
public:
    SerialBuffers(HostLine* line, std::size_t rx_capacity, std::size_t tx_capacity);
    ~SerialBuffers();
    SerialBuffers(const SerialBuffers&) = delete;
    SerialBuffers& operator=(const SerialBuffers&) = delete;

    // Sends what the host line can take and receives what has arrived.
    void pump();
    // Hands what waits to be sent to the host line (at flushes and at exit).
    void send_pending();

    bool rx_ready() const { return !rx_.empty(); }
    std::size_t rx_count() const { return rx_.size(); }
    int take();  // -1 when empty
    int peek() const { return rx_.empty() ? -1 : rx_.front(); }
    bool tx_room() const { return tx_.size() < tx_capacity_; }
    bool tx_empty() const { return tx_.empty(); }
    bool put(uint8_t b);  // false when the buffer is full
    void purge_input() { rx_.clear(); }
    void purge_output() { tx_.clear(); }
    bool carrier() const { return line_ != nullptr && line_->carrier(); }
    bool cts() const { return line_ != nullptr && line_cts(*line_); }
    HostLine* line() const { return line_; }
    int poll_fd() const { return line_ != nullptr ? line_->poll_fd() : -1; }

private:
    void watch_line(bool want);

    HostLine* line_;
    std::size_t rx_capacity_;
    std::size_t tx_capacity_;
    std::deque<uint8_t> rx_;
    std::deque<uint8_t> tx_;
    int watched_fd_ = -1;
};

}  // namespace quill
