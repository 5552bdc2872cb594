// A host line that works on the bytes of another one (telnet, a terminal
// profile): everything it does not change goes straight through.
#pragma once

#include <memory>
#include <utility>

#include "host/host_line.h"

namespace quill {

class LayeredLine : public HostLine {
public:
    explicit LayeredLine(std::unique_ptr<HostLine> inner) : inner_(std::move(inner)) {}

    std::size_t read(uint8_t* buf, std::size_t max) override { return inner_->read(buf, max); }
    void write(const uint8_t* data, std::size_t n) override { inner_->write(data, n); }
    void flush() override { inner_->flush(); }
    bool can_write() override { return inner_->can_write(); }
    bool carrier() override { return inner_->carrier(); }
    bool cts() override { return inner_->cts(); }
    void set_line(long speed, int data_bits, char parity, int stop_bits) override {
        inner_->set_line(speed, data_bits, parity, stop_bits);
    }
    void set_modem_control(bool dtr, bool rts) override { inner_->set_modem_control(dtr, rts); }
    void set_flow_control(bool on) override { inner_->set_flow_control(on); }
    int poll_fd() override { return inner_->poll_fd(); }
    void restore() override { inner_->restore(); }

    HostLine& inner() { return *inner_; }

private:
    std::unique_ptr<HostLine> inner_;
};

}  // namespace quill
