/*
 * Queues bytes between a resident driver and the host line. pump sends first, then fills the
 * receive queue up to its capacity and sets the idle watch to match; take and put touch the queues
 * alone.
 */
#include "pc/serial_buffers.h"

#include <algorithm>

#include "host/os/idle.h"
#include "pc/pc_bus.h"

namespace quill {

SerialBuffers::SerialBuffers(HostLine* line, std::size_t rx_capacity, std::size_t tx_capacity)
    : line_(line), rx_capacity_(rx_capacity), tx_capacity_(tx_capacity) {
    watch_line(true);
}

SerialBuffers::~SerialBuffers() {
    watch_line(false);
}

// The idle wait watches the host line only while there is room for input:
// input that cannot be taken yet must not wake it again and again.
void SerialBuffers::watch_line(bool want) {
    int fd = want ? poll_fd() : -1;
    if (fd == watched_fd_) return;
    // watched_fd_ remembers what was registered, so that same descriptor is removed even if the
    // line now reports another.
    if (watched_fd_ >= 0) remove_idle_fd(watched_fd_);
    watched_fd_ = fd;
    if (fd >= 0) add_idle_fd(fd);
}

void SerialBuffers::send_pending() {
    if (line_ == nullptr) return;
    uint8_t chunk[256];
    while (!tx_.empty() && line_->can_write()) {
        // 600 queued bytes go out as 256, 256 and 88; if the line fills up midway, the rest stays
        // queued.
        std::size_t n = std::min(tx_.size(), sizeof chunk);
        std::copy_n(tx_.begin(), n, chunk);
        tx_.erase(tx_.begin(), tx_.begin() + static_cast<std::ptrdiff_t>(n));
        line_->write(chunk, n);
    }
}

void SerialBuffers::pump() {
    if (line_ == nullptr) return;
    send_pending();
    uint8_t chunk[256];
    while (rx_.size() < rx_capacity_) {
        std::size_t n = line_->read(chunk, std::min(sizeof chunk, rx_capacity_ - rx_.size()));
        if (n == 0) break;
        rx_.insert(rx_.end(), chunk, chunk + n);
        note_device_input();
    }
    // take and purge_input make room without restoring the watch; the next pump does it.
    watch_line(rx_.size() < rx_capacity_);
}

int SerialBuffers::take() {
    if (rx_.empty()) return -1;
    int b = rx_.front();
    rx_.pop_front();
    return b;
}

bool SerialBuffers::put(uint8_t b) {
    if (!tx_room()) return false;
    tx_.push_back(b);
    return true;
}

}  // namespace quill
