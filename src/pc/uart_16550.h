// A 16550 UART whose far side is the host line: the seven registers at base
// + 0 to 6 (and the scratch register at + 7), the divisor latch, the receive
// FIFO with its trigger level, and the modem lines. Bytes come in from the
// host line when a register that can show input is read (RBR, IIR, LSR, MSR)
// and when the bus services its devices at every idle wait; a received-data
// interrupt goes to the interrupt controller when IER bit 0 and OUT2 are on.
#pragma once

#include <cstdint>

#include "host/line/host_line.h"
#include "pc/pc_bus.h"
#include "pc/pic_8259.h"

namespace quill {

class Uart16550 : public IoDevice {
public:
    Uart16550(uint16_t base, int irq, Pic8259Pair* pic, HostLine* line);
    ~Uart16550() override;
    Uart16550(const Uart16550&) = delete;
    Uart16550& operator=(const Uart16550&) = delete;

    bool claims(uint16_t port) const override;
    uint8_t read_port(uint16_t port) override;
    void write_port(uint16_t port, uint8_t value) override;
    void service() override;
    int poll_fd() override;

    uint16_t base() const { return base_; }
    int irq() const { return irq_; }
    uint16_t divisor() const { return static_cast<uint16_t>(dll_ | (dlm_ << 8)); }
    uint8_t line_control() const { return lcr_; }
    uint8_t modem_control() const { return mcr_; }
    uint8_t interrupt_enable() const { return ier_; }
    bool fifo_enabled() const { return fifo_enabled_; }
    int trigger_level() const { return trigger_; }
    bool dtr() const { return (mcr_ & 0x01) != 0; }
    bool rts() const { return (mcr_ & 0x02) != 0; }
    bool out2() const { return (mcr_ & 0x08) != 0; }
    int rx_count() const { return rx_count_; }

private:
    int rx_capacity() const { return fifo_enabled_ ? 16 : 1; }
    void pull_input();
    void update_irq();
    void watch_line(bool want);
    uint8_t line_status();
    uint8_t modem_status();
    void line_settings_changed();

    uint16_t base_;
    int irq_;
    Pic8259Pair* pic_;
    HostLine* line_;

    uint8_t rx_[16] = {};
    int rx_head_ = 0;
    int rx_count_ = 0;
    uint8_t last_rx_ = 0;

    uint8_t ier_ = 0;
    uint8_t lcr_ = 0x03;
    uint8_t mcr_ = 0;
    uint8_t scratch_ = 0;
    uint8_t dll_ = 0x0C;  // 9600 until the door sets the speed
    uint8_t dlm_ = 0;
    bool fifo_enabled_ = false;
    int trigger_ = 1;
    uint8_t last_msr_ = 0;
    bool irq_level_ = false;
    int watched_fd_ = -1;
};

}  // namespace quill
