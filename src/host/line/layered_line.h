// A host line that works on the bytes of another one (telnet, a terminal
// profile): everything it does not change goes straight through.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "host/line/host_line.h"

namespace quill {

class LayeredLine : public HostLine {
public:
    explicit LayeredLine(std::unique_ptr<HostLine> inner) : inner_(std::move(inner)) {}

    std::size_t read(uint8_t* buf, std::size_t max) override { return inner_->read(buf, max); }
    void write(const uint8_t* data, std::size_t n) override { inner_->write(data, n); }
    void flush() override { inner_->flush(); }
    bool can_write() override { return inner_->can_write(); }
    bool carrier() override { return inner_->carrier(); }
    bool stalled_out() override { return inner_->stalled_out(); }
    int poll_fd() override { return inner_->poll_fd(); }
    bool drain(int max_ms) override { return inner_->drain(max_ms); }
    SerialControl* serial_control() override { return inner_->serial_control(); }
    void restore() override { inner_->restore(); }
    ScreenSize screen_size() override { return inner_->screen_size(); }

    HostLine& inner() { return *inner_; }

protected:
    // A read through a filter that turns the inner line's bytes into the
    // door's: filter(raw, n, out) appends to out; what does not fit into buf
    // is handed out by the next read.
    template <class Filter>
    std::size_t read_filtered(uint8_t* buf, std::size_t max, Filter&& filter) {
        if (ready_.empty() && max > 0) {
            uint8_t raw[4096];
            const std::size_t got = inner_->read(raw, std::min(max, sizeof raw));
            if (got > 0) filter(raw, got, ready_);
        }
        const std::size_t n = std::min(max, ready_.size());
        if (n > 0) {
            std::memcpy(buf, ready_.data(), n);
            ready_.erase(0, n);
        }
        return n;
    }

private:
    std::unique_ptr<HostLine> inner_;
    std::string ready_;
};

}  // namespace quill
