// The standard UART driver: an 8250/16450/16550 on its I/O ports, received
// bytes moved by the door's own interrupt handler into a ring buffer,
// transmit polled byte by byte.
#pragma once

#include <cstdint>
#include <memory>

#include "drivers/send_wait.h"
#include "pc/pc_bus.h"

namespace quill {

inline constexpr uint16_t UART_RING_SIZE = 6168;

struct UartPort {
    uint16_t base = 0;
    uint16_t data_port = 0;  // receive/transmit, divisor low
    uint16_t ier_port = 0;   // interrupt enable, divisor high
    uint16_t fifo_port = 0;  // FIFO control / interrupt identification
    uint16_t lcr_port = 0;
    uint16_t mcr_port = 0;
    uint16_t lsr_port = 0;
    uint16_t msr_port = 0;
    uint16_t pic_port = 0;
    uint16_t irq_enable_mask = 0;
    uint16_t irq_disable_bits = 0;
    uint8_t vector = 0;
    bool is_open = false;
    int16_t com_port = 0;  // 0 = COM1
    // Offsets into ring_buffer: the ring is [ring_start, ring_end); read ==
    // write means empty.
    uint16_t ring_start = 0;
    uint16_t ring_end = 0;
    uint16_t ring_read = 0;
    uint16_t ring_write = 0;
    std::unique_ptr<uint8_t[]> ring_buffer;  // freed when the port closes or the run ends
    InterruptHandler saved_vector = nullptr;
    // Set once a byte has waited its whole time for CTS (or for the host to
    // take output): later bytes do not wait again until the modem shows CTS
    // (or the transmitter shows room) once more.
    bool cts_given_up = false;
    bool tx_given_up = false;
};

// 0 ok, 1 no memory, 2 bad port or IRQ, 3 no UART, 4 no CTS.
// COM1 and COM2 sit at their fixed base and IRQ; COM3 to COM8 (com_port 2-7)
// at base and irq.
int uart_open(int16_t com_port, uint16_t base, uint16_t irq, uint16_t buffer_size);
// parity 0 none, 1 or 2 even; data_bits 6-8; speed 0 is 2400. 0 ok, 2 refused.
int uart_set_line(int parity, int data_bits, int32_t speed);
void uart_close();
void uart_receive_interrupt();

// The port operations of the standard interface (the dispatch checks the
// carrier first where the operation asks for it).
void uart_send_byte(uint8_t b);
int uart_get_byte();  // -1 when the ring is empty
bool uart_rx_empty();
int uart_peek_byte();  // 0 when the ring is empty
void uart_purge_input();
void uart_set_flow_control(bool on);
bool uart_carrier();  // DCD in the modem status register

// How long one byte may wait for CTS, or for the host to take it, before it
// goes out regardless.
inline constexpr int UART_SEND_WAIT_MS = SEND_WAIT_MS;

}  // namespace quill
