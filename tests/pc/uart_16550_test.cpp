/*
 * Drives the serial port model through bus port reads and writes, with a scripted host line on one
 * side and the interrupt controller model on the other. Tests change the line's fields and read
 * the registers, or write registers and look at what reached the line. Received bytes that should
 * raise an interrupt need a call to service_devices first. Delivery then takes the UART's enable
 * bit, OUT2 and an open controller mask, and it ends in a handler that fills a string shared by
 * the file.
 */
#include "pc/uart_16550.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/line/host_line.h"
#include "pc/pc_bus.h"
#include "pc/pic_8259.h"
#include "support/bound_part.h"

namespace quill {
namespace {

constexpr uint16_t BASE = 0x3F8;

// The starting speed, data bits, parity and stop bits are values no test programs, so a match
// proves set_line was called.
struct TestLine : MemoryLine {
    bool cts_up = true;
    bool writable = true;
    long speed = -1;
    int data_bits = 0;
    char parity = '?';
    int stop_bits = 0;
    bool dtr = false;
    bool rts = false;

    SerialControl* serial_control() override { return this; }
    bool cts() override { return cts_up; }
    bool can_write() override { return writable; }
    void set_line(long s, int d, char p, int st) override {
        speed = s;
        data_bits = d;
        parity = p;
        stop_bits = st;
    }
    void set_modem_control(bool d, bool r) override {
        dtr = d;
        rts = r;
    }
};

std::string received;

// Reads before it looks at the status, so it must be entered with a byte waiting. Without the
// final end of interrupt, IRQ 4 would stay in service and block the later "c".
void drain_handler() {
    do {
        received.push_back(static_cast<char>(io_in(BASE)));
    } while (io_in(BASE + 5) & 0x01);
    io_out(0x20, 0x20);
}

class UartModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        attach_device(&pic);
        attach_device(&uart);
    }

    testing::BoundPc machine;
    TestLine line;
    Pic8259Pair pic;
    // Declared after pic and line because it is built with their addresses, and so it is also
    // destroyed before them.
    Uart16550 uart{BASE, 4, &pic, &line};
};

TEST_F(UartModelTest, PassesTheDriversPresenceTest) {
    uint8_t lcr = io_in(BASE + 3);
    io_out(BASE + 3, lcr | 0x03);
    EXPECT_EQ(io_in(BASE + 3) & 0x03, 0x03);
    io_out(BASE + 3, lcr);
    EXPECT_EQ(io_in(BASE + 2) & 0x30, 0);
    // Nothing answers elsewhere.
    EXPECT_EQ(io_in(0x2F8 + 3), 0xFF);
}

TEST_F(UartModelTest, DivisorLatchSetsTheHostLine) {
    io_out(BASE + 3, 0x80);
    io_out(BASE + 0, 6);
    io_out(BASE + 1, 0);
    EXPECT_EQ(io_in(BASE + 0), 6);
    // 0x1B is 0001 1011: the low two bits give 8 data bits, bits 3 and 4 even parity, and the
    // clear bit 7 closes the divisor latch opened by 0x80.
    io_out(BASE + 3, 0x1B);  // 8 bits, even parity, 1 stop bit
    EXPECT_EQ(uart.divisor(), 6);
    // 115200 / 6 = 19200.
    EXPECT_EQ(line.speed, 19200);
    EXPECT_EQ(line.data_bits, 8);
    EXPECT_EQ(line.parity, 'E');
    EXPECT_EQ(line.stop_bits, 1);
    io_out(BASE + 3, 0x0E);  // 7 bits, odd, 2 stop bits
    EXPECT_EQ(line.data_bits, 7);
    EXPECT_EQ(line.parity, 'O');
    EXPECT_EQ(line.stop_bits, 2);
}

TEST_F(UartModelTest, ModemControlDrivesDtrAndRts) {
    io_out(BASE + 4, 0x0B);
    EXPECT_TRUE(line.dtr);
    EXPECT_TRUE(line.rts);
    io_out(BASE + 4, 0x09);
    EXPECT_TRUE(line.dtr);
    EXPECT_FALSE(line.rts);
    EXPECT_EQ(io_in(BASE + 4), 0x09);
}

TEST_F(UartModelTest, ModemStatusShowsCtsAndCarrierWithDeltas) {
    EXPECT_EQ(io_in(BASE + 6), 0xB0 | 0x0B);  // lines up, all changed since the start
    EXPECT_EQ(io_in(BASE + 6), 0xB0);
    line.cts_up = false;
    // CTS (0x10) leaves 0xB0, giving 0xA0, and its delta bit adds 0x01.
    EXPECT_EQ(io_in(BASE + 6), 0xA1);
    line.carrier_up = false;
    // DSR goes down with the carrier: 0xA0 becomes 0, with deltas 0x08 and 0x02.
    EXPECT_EQ(io_in(BASE + 6), 0x0A);
}

TEST_F(UartModelTest, LineStatusShowsDataAndTransmitter) {
    EXPECT_EQ(io_in(BASE + 5), 0x60);
    line.input = "x";
    EXPECT_EQ(io_in(BASE + 5), 0x61);
    EXPECT_EQ(io_in(BASE + 0), 'x');
    EXPECT_EQ(io_in(BASE + 5), 0x60);
    line.writable = false;
    EXPECT_EQ(io_in(BASE + 5), 0x00);
}

TEST_F(UartModelTest, TransmitGoesToTheLineBuffer) {
    for (char c : std::string("hello"))
        io_out(BASE, static_cast<uint8_t>(c));
    EXPECT_EQ(line.pending, "hello");
    EXPECT_EQ(line.output, "");
}

TEST_F(UartModelTest, FifoHoldsSixteenAndTheHostKeepsTheRest) {
    io_out(BASE + 2, 0xC1);
    EXPECT_EQ(uart.trigger_level(), 14);
    EXPECT_EQ(io_in(BASE + 2) & 0xC0, 0xC0);
    line.input = std::string(40, 'a');
    service_devices();
    EXPECT_EQ(uart.rx_count(), 16);
    EXPECT_EQ(line.input.size(), 24u);
    // Without the FIFO the receiver holds one byte.
    io_out(BASE + 2, 0x00);
    service_devices();
    EXPECT_EQ(uart.rx_count(), 1);
}

TEST_F(UartModelTest, InterruptNeedsIerOut2AndTheMask) {
    set_interrupt_vector(0x0C, drain_handler);
    io_out(0x21, 0xEB);
    line.input = "ab";
    service_devices();
    EXPECT_EQ(received, "");  // IER and OUT2 off
    io_out(BASE + 1, 0x01);
    EXPECT_EQ(received, "");                  // OUT2 still off
    EXPECT_EQ(io_in(BASE + 2) & 0x0F, 0x04);  // but the UART has it pending
    io_out(BASE + 4, 0x08);
    EXPECT_EQ(received, "ab");
    EXPECT_EQ(io_in(BASE + 2) & 0x0F, 0x01);

    io_out(0x21, 0xFB);  // masked at the controller
    line.input = "c";
    service_devices();
    EXPECT_EQ(received, "ab");
    // The request outlasted the mask, so opening it delivers "c" without another service_devices.
    io_out(0x21, 0xEB);
    EXPECT_EQ(received, "abc");
}

}  // namespace
}  // namespace quill
