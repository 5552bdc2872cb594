/*
 * Presents a serial chip's registers to port reads and writes and moves bytes between them and the
 * host line. Input goes through pull_input into the ring rx_ and leaves by reads of the data
 * register; output goes straight to the line. The interrupt level is derived from mcr_, ier_ and
 * rx_count_, so code that changes one of them must call update_irq afterwards. That call may run
 * an interrupt handler before it returns, and the handler may come back into read_port or
 * write_port, so the state has to be complete by then.
 */
#include "pc/uart_16550.h"

#include "host/os/idle.h"

namespace quill {

namespace {

enum : uint8_t {
    REG_DATA = 0,
    REG_IER = 1,
    REG_IIR_FCR = 2,
    REG_LCR = 3,
    REG_MCR = 4,
    REG_LSR = 5,
    REG_MSR = 6,
    REG_SCRATCH = 7,
};

constexpr uint8_t LCR_DLAB = 0x80;

}  // namespace

Uart16550::Uart16550(uint16_t base, int irq, Pic8259Pair* pic, HostLine* line)
    : base_(base), irq_(irq), pic_(pic), line_(line) {
    watch_line(true);
}

Uart16550::~Uart16550() {
    watch_line(false);
}

bool Uart16550::claims(uint16_t port) const {
    return port >= base_ && port < base_ + 8;
}

int Uart16550::poll_fd() {
    return line_ != nullptr ? line_->poll_fd() : -1;
}

// The idle wait watches the host line only while the FIFO has room: input
// the door cannot take yet must not wake it again and again.
void Uart16550::watch_line(bool want) {
    int fd = want ? poll_fd() : -1;
    // The registered descriptor is remembered, so a repeated call does nothing, and one that has
    // changed is removed before its successor is added.
    if (fd == watched_fd_) return;
    if (watched_fd_ >= 0) remove_idle_fd(watched_fd_);
    watched_fd_ = fd;
    if (fd >= 0) add_idle_fd(fd);
}

void Uart16550::pull_input() {
    if (line_ == nullptr) return;
    // Capacity is 16 with the FIFO on and 1 with it off, so room never exceeds buf.
    while (rx_count_ < rx_capacity()) {
        uint8_t buf[16];
        std::size_t room = static_cast<std::size_t>(rx_capacity() - rx_count_);
        std::size_t n = line_->read(buf, room);
        if (n == 0) break;
        note_device_input();
        for (std::size_t i = 0; i < n; ++i) {
            // With the head at 14 and three bytes held, the next goes to slot (14 + 3) % 16 = 1.
            rx_[(rx_head_ + rx_count_) % 16] = buf[i];
            ++rx_count_;
        }
    }
    watch_line(rx_count_ < rx_capacity());
}

void Uart16550::update_irq() {
    // OUT2 gates the UART's interrupt line on a PC.
    bool level = (mcr_ & 0x08) && (ier_ & 0x01) && rx_count_ > 0;
    irq_level_ = level;
    if (pic_ != nullptr) pic_->set_irq(irq_, level);
}

void Uart16550::service() {
    pull_input();
    update_irq();
}

uint8_t Uart16550::line_status() {
    uint8_t lsr = 0;
    if (rx_count_ > 0) lsr |= 0x01;
    // The transmitter shows busy while the host line cannot take more.
    if (line_ == nullptr || line_->can_write()) lsr |= 0x60;
    return lsr;
}

// The low bits tell what changed since the previous read, and storing last_msr_ clears them for
// the next. If carrier appears while CTS stays low, lines is 0xA0 and the deltas are 0x02 and
// 0x08, so this read gives 0xAA and the next 0xA0.
uint8_t Uart16550::modem_status() {
    uint8_t lines = 0;
    if (line_ != nullptr) {
        if (line_cts(*line_)) lines |= 0x10;
        if (line_->carrier()) lines |= 0xA0;  // DCD, and DSR with it
    }
    uint8_t changed = static_cast<uint8_t>(lines ^ last_msr_);
    uint8_t deltas = 0;
    if (changed & 0x10) deltas |= 0x01;
    if (changed & 0x20) deltas |= 0x02;
    if (changed & 0x80) deltas |= 0x08;
    last_msr_ = lines;
    return static_cast<uint8_t>(lines | deltas);
}

uint8_t Uart16550::read_port(uint16_t port) {
    switch (static_cast<uint8_t>(port - base_)) {
        case REG_DATA: {
            if (lcr_ & LCR_DLAB) return dll_;
            if (rx_count_ == 0) pull_input();
            if (rx_count_ > 0) {
                last_rx_ = rx_[rx_head_];
                rx_head_ = (rx_head_ + 1) % 16;
                --rx_count_;
            }
            // Copied before update_irq, which can run a handler that reads this register and
            // overwrites last_rx_. With nothing received, the previous byte is given again.
            uint8_t value = last_rx_;
            update_irq();
            return value;
        }
        case REG_IER:
            return (lcr_ & LCR_DLAB) ? dlm_ : ier_;
        case REG_IIR_FCR: {
            service();
            // With the receive interrupt enabled, the FIFO on and a trigger of 8, three waiting
            // bytes give 0xCC, eight give 0xC4 and none 0xC1.
            uint8_t iir = fifo_enabled_ ? 0xC0 : 0x00;
            if ((ier_ & 0x01) && rx_count_ > 0) {
                // Below the trigger level the 16550 reports a character timeout.
                iir |= (fifo_enabled_ && rx_count_ < trigger_) ? 0x0C : 0x04;
            } else {
                iir |= 0x01;  // nothing pending
            }
            return iir;
        }
        case REG_LCR:
            return lcr_;
        case REG_MCR:
            return mcr_;
        case REG_LSR:
            service();
            return line_status();
        case REG_MSR:
            service();
            return modem_status();
        default:
            return scratch_;
    }
}

// A divisor of 12 gives 115200 / 12 = 9600, and a divisor of 0 is passed on as speed 0. A line
// control of 0x1A means 7 data bits, even parity and 1 stop bit.
void Uart16550::line_settings_changed() {
    if (line_ == nullptr) return;
    uint16_t d = divisor();
    long speed = d != 0 ? 115200L / d : 0;
    int data_bits = 5 + (lcr_ & 0x03);
    int stop_bits = (lcr_ & 0x04) ? 2 : 1;
    char parity = 'N';
    if (lcr_ & 0x08) {
        if (lcr_ & 0x20) {
            parity = (lcr_ & 0x10) ? 'S' : 'M';
        } else {
            parity = (lcr_ & 0x10) ? 'E' : 'O';
        }
    }
    set_line_framing(*line_, speed, data_bits, parity, stop_bits);
}

void Uart16550::write_port(uint16_t port, uint8_t value) {
    switch (static_cast<uint8_t>(port - base_)) {
        case REG_DATA:
            if (lcr_ & LCR_DLAB) {
                dll_ = value;
            } else if (line_ != nullptr) {
                line_->write(&value, 1);
            }
            return;
        case REG_IER:
            if (lcr_ & LCR_DLAB) {
                dlm_ = value;
            } else {
                ier_ = value & 0x0F;
                update_irq();
            }
            return;
        case REG_IIR_FCR: {
            bool enable = (value & 0x01) != 0;
            // Switching the FIFO on or off, or bit 1, empties the receiver.
            if (enable != fifo_enabled_ || (value & 0x02)) {
                rx_count_ = 0;
                rx_head_ = 0;
            }
            fifo_enabled_ = enable;
            static constexpr int levels[4] = {1, 4, 8, 14};
            trigger_ = enable ? levels[value >> 6] : 1;
            service();
            return;
        }
        // Writing 0x83, the two divisor bytes and then 0x03 passes the new speed on once, at the
        // last write; a repeated 0x03 passes on nothing.
        case REG_LCR: {
            uint8_t old = lcr_;
            lcr_ = value;
            // The framing takes effect once the divisor latch is closed again.
            if (!(value & LCR_DLAB) && ((old & LCR_DLAB) || old != value)) line_settings_changed();
            return;
        }
        case REG_MCR: {
            uint8_t old = mcr_;
            // Stored before the line is told, because dtr() and rts() read mcr_.
            mcr_ = value & 0x1F;
            if (line_ != nullptr && ((old ^ mcr_) & 0x03))
                set_line_modem_control(*line_, dtr(), rts());
            update_irq();
            return;
        }
        case REG_LSR:
        case REG_MSR:
            return;  // read-only here
        default:
            scratch_ = value;
            return;
    }
}

}  // namespace quill
