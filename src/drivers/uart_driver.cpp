/*
 * Runs a PC serial chip through its I/O ports, with all state in the run's one UartPort. Opening
 * works out the port addresses, probes the chip, creates the ring and only then lets interrupts
 * in. From there the interrupt handler puts received bytes at the ring's write offset, and the
 * read functions take them from its read offset. Sending uses no interrupt: each byte waits for
 * CTS and then for the transmitter. Setting the line needs an open port, and closing undoes the
 * interrupt setup before it frees the ring.
 */
#include "drivers/uart_driver.h"

#include <new>

#include "drivers/driver_state.h"
#include "drivers/port.h"
#include "drivers/send_wait.h"
#include "host/os/tick_wait.h"
#include "pc/pc_bus.h"

namespace quill {

namespace {

// This interface's part of the run's driver state.
UartPort& uart_port() {
    return driver_state().uart;
}

// Masks for single register bits, apart from two combinations: LSR_TX_EMPTY_BOTH is 0x20 with
// 0x40, and MCR_DTR_RTS_OUT2 is 0x01, 0x02 and 0x08. On a PC, OUT2 gates the chip's interrupt
// line, so no receive interrupt arrives while it is clear.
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

uint16_t irq_and_mask(int irq) {
    return static_cast<uint16_t>(~(1u << (irq % 8)) & 0xFF);
}

uint16_t ring_next(uint16_t offset) {
    ++offset;
    return offset == uart_port().ring_end ? uart_port().ring_start : offset;
}

}  // namespace

// Reads before it tests, because the interrupt itself announces the first byte. It then goes on
// until the chip has no more, as several bytes can stand behind one interrupt.
void uart_receive_interrupt() {
    do {
        uint8_t b = io_in(uart_port().data_port);
        uint16_t next = ring_next(uart_port().ring_write);
        // A full ring keeps what it has: the newest byte is dropped rather
        // than letting the write offset catch up with the read offset.
        if (next != uart_port().ring_read && uart_port().ring_buffer != nullptr) {
            uart_port().ring_buffer[uart_port().ring_write] = b;
            uart_port().ring_write = next;
        }
    } while (io_in(uart_port().lsr_port) & LSR_DATA_READY);
    // Tells the controller that the interrupt is finished; without this it would hold back further
    // ones. IRQ 8 to 15 arrive through the second controller, which is chained to the first, so
    // both must be told.
    io_out(uart_port().pic_port, 0x20);
    if (uart_port().pic_port == 0xA0) io_out(0x20, 0x20);
}

int uart_open(int16_t com_port, uint16_t base, uint16_t irq, uint16_t buffer_size) {
    // A port that is already open is kept as it is, whatever the arguments say. To change port or
    // IRQ, close first.
    if (uart_port().is_open) return 0;
    uart_port() = UartPort{};
    uart_port().com_port = com_port;
    driver_state().port.active_interface = IFACE_STANDARD;
    uart_port().pic_port = 0x20;

    switch (com_port) {
        case 0:
            uart_port().base = 0x3F8;
            uart_port().vector = 0x0C;
            uart_port().irq_enable_mask = 0xEF;
            uart_port().irq_disable_bits = 0x10;
            break;
        case 1:
            uart_port().base = 0x2F8;
            uart_port().vector = 0x0B;
            uart_port().irq_enable_mask = 0xF7;
            uart_port().irq_disable_bits = 0x08;
            break;
        default:
            // Only here do the caller's base and IRQ count, so only here is the IRQ checked; a
            // negative com_port is refused here too. IRQ 5 gets vector 0x0D, and IRQ 10 gets 0x72.
            if (com_port < 2 || com_port > 7 || irq < 2 || irq > 15) return 2;
            uart_port().base = base;
            if (irq < 8) {
                uart_port().vector = static_cast<uint8_t>(irq + 8);
            } else {
                uart_port().vector = static_cast<uint8_t>(irq + 0x68);
                uart_port().pic_port = 0xA0;
            }
            uart_port().irq_enable_mask = irq_and_mask(irq);
            uart_port().irq_disable_bits =
                static_cast<uint16_t>(~uart_port().irq_enable_mask & 0xFF);
            break;
    }

    uart_port().data_port = uart_port().base;
    uart_port().ier_port = static_cast<uint16_t>(uart_port().base + 1);
    uart_port().fifo_port = static_cast<uint16_t>(uart_port().base + 2);
    uart_port().lcr_port = static_cast<uint16_t>(uart_port().base + 3);
    uart_port().mcr_port = static_cast<uint16_t>(uart_port().base + 4);
    uart_port().lsr_port = static_cast<uint16_t>(uart_port().base + 5);
    uart_port().msr_port = static_cast<uint16_t>(uart_port().base + 6);

    // Presence: the line control register keeps what is written to it, and
    // the interrupt identification's bits 4-5 read 0.
    uint8_t lcr = io_in(uart_port().lcr_port);
    io_out(uart_port().lcr_port, static_cast<uint8_t>(lcr | 0x03));
    uint8_t probe = io_in(uart_port().lcr_port);
    io_out(uart_port().lcr_port, lcr);
    // Both tests are needed: a port that reads 0xFF, for example, passes the first but fails the
    // second.
    if (!(probe & 0x03) || (io_in(uart_port().fifo_port) & 0x30) != 0) return 3;

    if (buffer_size < 3) return 1;
    uart_port().ring_buffer.reset(new (std::nothrow) uint8_t[buffer_size]);
    if (uart_port().ring_buffer == nullptr) return 1;
    uart_port().ring_start = 0;
    uart_port().ring_read = 0;
    uart_port().ring_write = 0;
    // One slot stays unused so that a full ring differs from an empty one. With a buffer of 6168
    // the offsets run from 0 to 6165, and at most 6165 bytes wait.
    uart_port().ring_end = static_cast<uint16_t>(buffer_size - 2);

    // The old vector is saved before it is replaced, for uart_close to put back. The new handler
    // is in place before the chip and the controller are allowed to interrupt.
    uart_port().saved_vector = get_interrupt_vector(uart_port().vector);
    set_interrupt_vector(uart_port().vector, uart_receive_interrupt);

    disable_interrupts();
    io_out(uart_port().fifo_port, 0xC1);
    if ((io_in(uart_port().lsr_port) & LSR_TX_EMPTY_BOTH) != LSR_TX_EMPTY_BOTH)
        io_out(uart_port().fifo_port, 0x01);
    io_out(uart_port().mcr_port, MCR_DTR_RTS_OUT2);
    io_out(uart_port().ier_port, 0x01);
    uint16_t mask_port = static_cast<uint16_t>(uart_port().pic_port + 1);
    // Clears this IRQ's bit alone and leaves the masks of other devices as they were.
    io_out(mask_port, static_cast<uint8_t>(io_in(mask_port) & uart_port().irq_enable_mask));
    enable_interrupts();

    uart_port().cts_given_up = false;
    uart_port().tx_given_up = false;
    // Looks for CTS five times with four waits of 18 ticks between, about four seconds at the PC's
    // 18.2 ticks a second.
    for (int reads = 1;; ++reads) {
        if (io_in(uart_port().msr_port) & MSR_CTS) {
            uart_port().is_open = true;
            return 0;
        }
        if (reads == 5) break;
        wait_ticks(18);
    }
    // Set although the open has failed, because uart_close does nothing on a port not marked open,
    // and the vector, the mask and the ring must be undone.
    uart_port().is_open = true;
    uart_close();
    return 4;
}

int uart_set_line(int parity, int data_bits, int32_t speed) {
    if (!uart_port().is_open || uart_port().com_port < 0 || uart_port().com_port > 8 ||
        parity < 0 || parity > 2 || data_bits < 6 || data_bits > 8)
        return 2;
    uint8_t line_bits = static_cast<uint8_t>(data_bits - 5);
    if (parity != 0) line_bits |= 0x18;
    if (speed == 0) speed = 2400;
    // A speed above 115200 would give a divisor of 0, which the UART takes
    // as 65536; the fastest divisor is the sound reading of such a speed.
    int32_t divisor = 115200 / speed;
    // 57600 gives a divisor of 2; 300 gives 384, written below as low byte 0x80 and high byte
    // 0x01. A speed of 1 would give 115200, which 16 bits can't hold, so it is cut to 65535.
    if (divisor < 1) divisor = 1;
    if (divisor > 0xFFFF) divisor = 0xFFFF;
    // Bit 7 turns the data and interrupt-enable ports into the divisor's two halves. The last
    // write clears it again along with setting the line format; until then a sent byte would land
    // in the divisor.
    io_out(uart_port().lcr_port, 0x80);
    io_out(uart_port().data_port, static_cast<uint8_t>(divisor & 0xFF));
    io_out(uart_port().ier_port, static_cast<uint8_t>((divisor >> 8) & 0xFF));
    io_out(uart_port().lcr_port, line_bits);
    return 0;
}

void uart_close() {
    if (!uart_port().is_open) return;
    // The chip and the controller are silenced before the old vector returns and the ring is
    // freed, so no late interrupt reaches either. Only OUT2 is dropped in the modem control
    // register; DTR and RTS keep their levels.
    disable_interrupts();
    io_out(uart_port().ier_port, 0);
    io_out(uart_port().fifo_port, 0);
    uint16_t mask_port = static_cast<uint16_t>(uart_port().pic_port + 1);
    io_out(mask_port, static_cast<uint8_t>(io_in(mask_port) | uart_port().irq_disable_bits));
    io_out(uart_port().mcr_port, static_cast<uint8_t>(io_in(uart_port().mcr_port) & ~MCR_OUT2));
    enable_interrupts();
    set_interrupt_vector(uart_port().vector, uart_port().saved_vector);
    uart_port().ring_buffer.reset();
    uart_port().is_open = false;
}

bool uart_carrier() {
    return (io_in(uart_port().msr_port) & MSR_DCD) != 0;
}

void uart_send_byte(uint8_t b) {
    // CTS first, then room in the transmitter. A modem that never raises CTS
    // must not hold the door for ever: the byte goes out after that wait
    // regardless. A transmitter that stays busy until the end's deadline
    // drops the byte, as the host line could not keep it.
    wait_for_room(
        uart_port().cts_given_up, [] { return (io_in(uart_port().msr_port) & MSR_CTS) != 0; },
        SendWait::for_signal);
    // Once a wait here has given up, each later byte asks the transmitter once and is dropped
    // unless there is room at that moment.
    if (!wait_for_room(uart_port().tx_given_up,
                       [] { return (io_in(uart_port().lsr_port) & LSR_THR_EMPTY) != 0; }))
        return;
    io_out(uart_port().data_port, b);
}

int uart_get_byte() {
    if (uart_port().ring_read == uart_port().ring_write || uart_port().ring_buffer == nullptr)
        return -1;
    // The byte is copied before the offset moves, since moving it frees the slot for the interrupt
    // handler. The int result keeps a received 0xFF (255) apart from -1.
    uint8_t b = uart_port().ring_buffer[uart_port().ring_read];
    uart_port().ring_read = ring_next(uart_port().ring_read);
    return b;
}

bool uart_rx_empty() {
    return uart_port().ring_read == uart_port().ring_write;
}

// A waiting zero byte looks the same as an empty ring; uart_rx_empty tells them apart.
int uart_peek_byte() {
    if (uart_port().ring_read == uart_port().ring_write || uart_port().ring_buffer == nullptr)
        return 0;
    return uart_port().ring_buffer[uart_port().ring_read];
}

void uart_purge_input() {
    uart_port().ring_read = uart_port().ring_start;
    uart_port().ring_write = uart_port().ring_start;
}

void uart_set_flow_control(bool on) {
    // Only switching on is asked for; off is its mirror.
    uint8_t mcr = io_in(uart_port().mcr_port);
    // Changes RTS alone. Writing a fixed value could clear OUT2 and so stop reception.
    io_out(uart_port().mcr_port, static_cast<uint8_t>(on ? (mcr | MCR_RTS) : (mcr & ~MCR_RTS)));
}

}  // namespace quill
