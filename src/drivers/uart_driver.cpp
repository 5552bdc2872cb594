#include "drivers/uart_driver.h"

#include <new>

#include "drivers/port.h"
#include "host/clock.h"
#include "host/tick_wait.h"
#include "model/door_session.h"
#include "pc/pc_bus.h"

namespace quill {

UartPort g_uart;

namespace {

enum : uint8_t {
    LSR_DATA_READY = 0x01,
    LSR_THR_EMPTY = 0x20,
    LSR_TX_EMPTY_BOTH = 0x60,
    MSR_CTS = 0x10,
    MSR_DCD = 0x80,
    MCR_DTR_RTS_OUT2 = 0x0B,
    MCR_RTS = 0x02,
    MCR_OUT2 = 0x08,
};

// One waiting pass of a send: short, so a byte goes out soon after the
// modem or the host can take it.
constexpr int SEND_POLL_MS = 10;

uint16_t irq_and_mask(int irq) {
    return static_cast<uint16_t>(~(1u << (irq % 8)) & 0xFF);
}

uint16_t ring_next(uint16_t offset) {
    ++offset;
    return offset == g_uart.ring_end ? g_uart.ring_start : offset;
}

// Set once a byte has waited its whole time for CTS (or for the host to
// take output): later bytes do not wait again until the modem shows CTS
// (or the transmitter shows room) once more.
bool cts_given_up = false;
bool tx_given_up = false;

}  // namespace

void uart_receive_interrupt() {
    do {
        uint8_t b = io_in(g_uart.data_port);
        uint16_t next = ring_next(g_uart.ring_write);
        // A full ring keeps what it has: the newest byte is dropped rather
        // than letting the write offset catch up with the read offset.
        if (next != g_uart.ring_read && g_uart.ring_buffer != nullptr) {
            g_uart.ring_buffer[g_uart.ring_write] = b;
            g_uart.ring_write = next;
        }
    } while (io_in(g_uart.lsr_port) & LSR_DATA_READY);
    io_out(g_uart.pic_port, 0x20);
    if (g_uart.pic_port == 0xA0) io_out(0x20, 0x20);
}

int uart_open(uint16_t base, uint16_t irq, uint16_t buffer_size) {
    if (g_uart.is_open) return 0;
    g_uart = UartPort{};
    g_port_driver.active_interface = IFACE_STANDARD;
    g_uart.pic_port = 0x20;

    switch (g_session.com_port) {
        case 0:
            g_uart.base = 0x3F8;
            g_uart.vector = 0x0C;
            g_uart.irq_enable_mask = 0xEF;
            g_uart.irq_disable_bits = 0x10;
            break;
        case 1:
            g_uart.base = 0x2F8;
            g_uart.vector = 0x0B;
            g_uart.irq_enable_mask = 0xF7;
            g_uart.irq_disable_bits = 0x08;
            break;
        default:
            if (g_session.com_port < 2 || g_session.com_port > 7 || irq < 2 || irq > 15) return 2;
            g_uart.base = base;
            if (irq < 8) {
                g_uart.vector = static_cast<uint8_t>(irq + 8);
            } else {
                g_uart.vector = static_cast<uint8_t>(irq + 0x68);
                g_uart.pic_port = 0xA0;
            }
            g_uart.irq_enable_mask = irq_and_mask(irq);
            g_uart.irq_disable_bits = static_cast<uint16_t>(~g_uart.irq_enable_mask & 0xFF);
            break;
    }

    g_uart.data_port = g_uart.base;
    g_uart.ier_port = static_cast<uint16_t>(g_uart.base + 1);
    g_uart.fifo_port = static_cast<uint16_t>(g_uart.base + 2);
    g_uart.lcr_port = static_cast<uint16_t>(g_uart.base + 3);
    g_uart.mcr_port = static_cast<uint16_t>(g_uart.base + 4);
    g_uart.lsr_port = static_cast<uint16_t>(g_uart.base + 5);
    g_uart.msr_port = static_cast<uint16_t>(g_uart.base + 6);

    // Presence: the line control register keeps what is written to it, and
    // the interrupt identification's bits 4-5 read 0.
    uint8_t lcr = io_in(g_uart.lcr_port);
    io_out(g_uart.lcr_port, static_cast<uint8_t>(lcr | 0x03));
    uint8_t probe = io_in(g_uart.lcr_port);
    io_out(g_uart.lcr_port, lcr);
    if (!(probe & 0x03) || (io_in(g_uart.fifo_port) & 0x30) != 0) return 3;

    if (buffer_size < 3) return 1;
    g_uart.ring_buffer = new (std::nothrow) uint8_t[buffer_size];
    if (g_uart.ring_buffer == nullptr) return 1;
    g_uart.ring_start = 0;
    g_uart.ring_read = 0;
    g_uart.ring_write = 0;
    g_uart.ring_end = static_cast<uint16_t>(buffer_size - 2);

    g_uart.saved_vector = get_interrupt_vector(g_uart.vector);
    set_interrupt_vector(g_uart.vector, uart_receive_interrupt);

    disable_interrupts();
    io_out(g_uart.fifo_port, 0xC1);
    if ((io_in(g_uart.lsr_port) & LSR_TX_EMPTY_BOTH) != LSR_TX_EMPTY_BOTH)
        io_out(g_uart.fifo_port, 0x01);
    io_out(g_uart.mcr_port, MCR_DTR_RTS_OUT2);
    io_out(g_uart.ier_port, 0x01);
    uint16_t mask_port = static_cast<uint16_t>(g_uart.pic_port + 1);
    io_out(mask_port, static_cast<uint8_t>(io_in(mask_port) & g_uart.irq_enable_mask));
    enable_interrupts();

    cts_given_up = false;
    tx_given_up = false;
    for (int reads = 1;; ++reads) {
        if (io_in(g_uart.msr_port) & MSR_CTS) {
            g_uart.is_open = true;
            return 0;
        }
        if (reads == 5) break;
        wait_ticks(18);
    }
    g_uart.is_open = true;
    uart_close();
    return 4;
}

int uart_set_line(int parity, int data_bits) {
    if (!g_uart.is_open || g_session.com_port < 0 || g_session.com_port > 8 || parity < 0 ||
        parity > 2 || data_bits < 6 || data_bits > 8)
        return 2;
    uint8_t line_bits = static_cast<uint8_t>(data_bits - 5);
    if (parity != 0) line_bits |= 0x18;
    if (g_session.port_speed == 0) g_session.port_speed = 2400;
    // A speed above 115200 would give a divisor of 0, which the UART takes
    // as 65536; the fastest divisor is the sound reading of such a speed.
    int32_t divisor = 115200 / g_session.port_speed;
    if (divisor < 1) divisor = 1;
    if (divisor > 0xFFFF) divisor = 0xFFFF;
    io_out(g_uart.lcr_port, 0x80);
    io_out(g_uart.data_port, static_cast<uint8_t>(divisor & 0xFF));
    io_out(g_uart.ier_port, static_cast<uint8_t>((divisor >> 8) & 0xFF));
    io_out(g_uart.lcr_port, line_bits);
    return 0;
}

void uart_close() {
    if (!g_uart.is_open) return;
    disable_interrupts();
    io_out(g_uart.ier_port, 0);
    io_out(g_uart.fifo_port, 0);
    uint16_t mask_port = static_cast<uint16_t>(g_uart.pic_port + 1);
    io_out(mask_port, static_cast<uint8_t>(io_in(mask_port) | g_uart.irq_disable_bits));
    io_out(g_uart.mcr_port, static_cast<uint8_t>(io_in(g_uart.mcr_port) & ~MCR_OUT2));
    enable_interrupts();
    set_interrupt_vector(g_uart.vector, g_uart.saved_vector);
    delete[] g_uart.ring_buffer;
    g_uart.ring_buffer = nullptr;
    g_uart.is_open = false;
}

bool uart_carrier() {
    return (io_in(g_uart.msr_port) & MSR_DCD) != 0;
}

void uart_send_byte(uint8_t b) {
    // CTS first, then room in the transmitter. Either wait yields the
    // processor in short idle waits, watches the carrier, and ends after
    // UART_SEND_WAIT_MS: a modem that never raises CTS, or a host that never
    // takes more, must not hold the door for ever.
    int64_t started = clock().monotonic_ms();
    while (!cts_given_up && !(io_in(g_uart.msr_port) & MSR_CTS)) {
        check_carrier();
        if (clock().monotonic_ms() - started >= UART_SEND_WAIT_MS) {
            cts_given_up = true;
            break;
        }
        bus_idle(SEND_POLL_MS);
    }
    if (cts_given_up && (io_in(g_uart.msr_port) & MSR_CTS)) cts_given_up = false;
    started = clock().monotonic_ms();
    while (!tx_given_up && !(io_in(g_uart.lsr_port) & LSR_THR_EMPTY)) {
        check_carrier();
        if (clock().monotonic_ms() - started >= UART_SEND_WAIT_MS) {
            tx_given_up = true;
            break;
        }
        bus_idle(SEND_POLL_MS);
    }
    if (tx_given_up && (io_in(g_uart.lsr_port) & LSR_THR_EMPTY)) tx_given_up = false;
    io_out(g_uart.data_port, b);
}

int uart_get_byte() {
    if (g_uart.ring_read == g_uart.ring_write || g_uart.ring_buffer == nullptr) return -1;
    uint8_t b = g_uart.ring_buffer[g_uart.ring_read];
    g_uart.ring_read = ring_next(g_uart.ring_read);
    return b;
}

bool uart_rx_empty() {
    return g_uart.ring_read == g_uart.ring_write;
}

int uart_peek_byte() {
    if (g_uart.ring_read == g_uart.ring_write || g_uart.ring_buffer == nullptr) return 0;
    return g_uart.ring_buffer[g_uart.ring_read];
}

void uart_purge_input() {
    g_uart.ring_read = g_uart.ring_start;
    g_uart.ring_write = g_uart.ring_start;
}

void uart_set_flow_control(bool on) {
    // Only switching on is asked for; off is its mirror.
    uint8_t mcr = io_in(g_uart.mcr_port);
    io_out(g_uart.mcr_port, static_cast<uint8_t>(on ? (mcr | MCR_RTS) : (mcr & ~MCR_RTS)));
}

}  // namespace quill
