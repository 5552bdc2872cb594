/*
 * Checks the UART driver against a virtual PC whose ports, interrupt controllers, vectors and
 * clock the tests can inspect. Caller bytes go from the host line through the UART and the receive
 * interrupt into a ring, which the port calls read. Sent bytes go the other way, and may have to
 * wait for CTS or for room on the host line. Tests that control those waits put a modem line in
 * place before opening the port, and some wrap the idle backend to change that line while the
 * driver sleeps. Times are read from the test clock, so long waits can be measured exactly.
 */
#include "drivers/uart_driver.h"
#include "door/door_opening.h"
#include "door/door_run.h"
#include "drivers/driver_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/time_watch.h"
#include "drivers/port.h"
#include "host/console/local_keyboard.h"
#include "host/line/host_line.h"
#include "host/os/process_exit.h"
#include "model/door_session.h"
#include "pc/pc_bus.h"
#include "pc/pc_machine.h"
#include "support/door_fixture.h"
#include "support/door_reset.h"

namespace quill {
namespace {

using testing::DoorFixture;
using testing::NO_EXIT;
using testing::run_to_exit;

// Does nothing; its address is what matters, since a test can recognise it when the driver puts
// the earlier vector back.
void sentinel_handler() {}

// A line whose modem lines and transmitter the test sets.
struct ModemLine : MemoryLine {
    bool cts_up = true;
    bool writable = true;
    int64_t carrier_until_ms = -1;  // carrier drops at this test-clock time
    TestClock* clock = nullptr;

    // The line is its own serial control, so modem state asked for through this pointer is
    // answered by this object.
    SerialControl* serial_control() override { return this; }
    bool cts() override { return cts_up; }
    bool can_write() override { return writable; }
    bool carrier() override {
        // The timed drop needs both a time of zero or more and a clock. From that millisecond on,
        // carrier is down whatever carrier_up says; before it, MemoryLine decides.
        if (carrier_until_ms >= 0 && clock != nullptr && clock->mono >= carrier_until_ms)
            return false;
        return MemoryLine::carrier();
    }
};

class UartDriverTest : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        door_run().session.local_mode = false;
        door_run().session.com_interface = IFACE_STANDARD;
        door_run().session.port_speed = 19200;
    }

    // Installs the virtual hardware and opens the port through the driver,
    // returning uart_open's code.
    int open_uart(int com_port, uint16_t base, int16_t irq) {
        // The virtual hardware is built from the session while uart_open takes its own arguments,
        // so the same numbers go to both. Otherwise the driver would look for the UART where it
        // does not sit.
        door_run().session.com_port = com_port;
        door_run().session.com_base_address = base;
        door_run().session.com_irq = irq;
        // The -1 marks a failed install and stays apart from the codes 0, 2, 3 and 4 that the
        // tests expect of uart_open.
        if (!install_serial_hardware(port_settings_of(door_run().session, door_run().settings)))
            return -1;
        return uart_open(door_run().session.com_port, base, static_cast<uint16_t>(irq),
                         UART_RING_SIZE);
    }

    // Runs the idle point until the caller's bytes are in the ring.
    void let_input_arrive() { bus_idle(0); }

    // The caller's line becomes `modem` (it lives as long as the fixture, so
    // the port can still be closed at the end).
    void use_modem() {
        // Sharing the fixture's clock makes carrier_until_ms comparable with the time that the
        // waits use up. The tests call this before open_uart, so the port is opened on the modem
        // line from the start.
        modem.clock = &clock_;
        set_host_line(&modem);
    }

    ModemLine modem;
};

// The first three fields go into the session; the others are what the driver must derive from
// them.
struct PortPlacement {
    int com_port;
    uint16_t configured_base;
    int16_t configured_irq;
    uint16_t base;
    // IRQs 0 to 7 use vector 8 + IRQ, so IRQ 4 gives 0x0C. IRQs 8 to 15 use 0x70 + (IRQ - 8), so
    // IRQ 10 gives 0x72.
    uint8_t vector;
    uint16_t pic_port;
    // This and or_bits are complements within a byte: IRQ 4 is bit 4, giving 0xEF to unmask it and
    // 0x10 to mask it again. On the second controller the bit is IRQ - 8, so IRQ 10 is bit 2, 0xFB
    // and 0x04.
    uint16_t and_mask;
    uint16_t or_bits;
};

class UartPlacementTest : public UartDriverTest,
                          public ::testing::WithParamInterface<PortPlacement> {};

TEST_P(UartPlacementTest, OpensAtTheBaseAndIrqOfThePort) {
    const PortPlacement& p = GetParam();
    ASSERT_EQ(open_uart(p.com_port, p.configured_base, p.configured_irq), 0);
    EXPECT_TRUE(driver_state().uart.is_open);
    EXPECT_EQ(driver_state().uart.base, p.base);
    EXPECT_EQ(driver_state().uart.vector, p.vector);
    EXPECT_EQ(driver_state().uart.pic_port, p.pic_port);
    EXPECT_EQ(driver_state().uart.irq_enable_mask, p.and_mask);
    EXPECT_EQ(driver_state().uart.irq_disable_bits, p.or_bits);
    EXPECT_EQ(driver_state().uart.msr_port, p.base + 6);
    EXPECT_EQ(get_interrupt_vector(p.vector), &uart_receive_interrupt);

    // Only the port's bit of its controller's mask was cleared.
    Pic8259Pair* pic = installed_pic();
    // Port 0xA0 belongs to the slave controller, index 1 here; the master at 0x20 is index 0.
    int controller = p.pic_port == 0xA0 ? 1 : 0;
    uint8_t boot =
        controller == 0 ? Pic8259Pair::MASTER_MASK_AT_BOOT : Pic8259Pair::SLAVE_MASK_AT_BOOT;
    EXPECT_EQ(pic->mask(controller), boot & p.and_mask);

    Uart16550* uart = installed_uart();
    // On a PC, OUT2 gates the UART's interrupt line, so without that bit the receive handler would
    // not be reached.
    EXPECT_EQ(uart->modem_control(), 0x0B);  // DTR, RTS, OUT2
    EXPECT_EQ(uart->interrupt_enable(), 0x01);
    EXPECT_TRUE(uart->fifo_enabled());
    // The 16550's receive FIFO holds 16 bytes, so a level of 14 leaves room for two more while the
    // interrupt is being answered.
    EXPECT_EQ(uart->trigger_level(), 14);
}

// Port numbers count from zero, so com_port 0 is COM1. The two rows for port 2 differ only in the
// IRQ, and moving it from 5 to 10 changes the vector, the controller and the mask bit together.
INSTANTIATE_TEST_SUITE_P(Ports, UartPlacementTest,
                         ::testing::Values(
                             // COM1 and COM2 ignore the configured base and IRQ.
                             PortPlacement{0, 0x2E8, 5, 0x3F8, 0x0C, 0x20, 0xEF, 0x10},
                             PortPlacement{1, 0x3E8, 10, 0x2F8, 0x0B, 0x20, 0xF7, 0x08},
                             PortPlacement{2, 0x3E8, 5, 0x3E8, 0x0D, 0x20, 0xDF, 0x20},
                             PortPlacement{2, 0x3E8, 10, 0x3E8, 0x72, 0xA0, 0xFB, 0x04},
                             PortPlacement{7, 0x2E0, 15, 0x2E0, 0x77, 0xA0, 0x7F, 0x80}));

// A slave interrupt reaches the processor through the master's cascade input, so both controllers
// must be told that it ended. One left in service would hold back later interrupts of the same or
// lower priority.
TEST_F(UartDriverTest, SlaveIrqEndsTheInterruptAtBothControllers) {
    ASSERT_EQ(open_uart(2, 0x3E8, 10), 0);
    Pic8259Pair* pic = installed_pic();
    int master_eois = pic->eoi_count(0);
    int slave_eois = pic->eoi_count(1);

    caller_sends("hi");
    let_input_arrive();

    // Two bytes but a rise of exactly one: a single interrupt took both out of the UART.
    EXPECT_EQ(pic->eoi_count(1), slave_eois + 1);
    EXPECT_EQ(pic->eoi_count(0), master_eois + 1);
    EXPECT_EQ(pic->in_service(0), 0);
    EXPECT_EQ(pic->in_service(1), 0);
    EXPECT_EQ(port_get_byte(), 'h');
    EXPECT_EQ(port_get_byte(), 'i');
    EXPECT_EQ(port_get_byte(), -1);
}

TEST_F(UartDriverTest, BadIrqForAHigherPortIsRefused) {
    // On a PC, IRQ 0 is the timer and IRQ 1 the keyboard, while 16 lies past the last line of the
    // two controllers.
    for (int16_t irq : {0, 1, 16}) {
        SCOPED_TRACE(irq);
        EXPECT_EQ(open_uart(2, 0x3E8, irq), 2);
        EXPECT_FALSE(driver_state().uart.is_open);
    }
    // Port numbers are bounded as well: 7 opens in the placement table, 8 is refused with the same
    // code as a bad IRQ.
    EXPECT_EQ(open_uart(8, 0x3E8, 5), 2);
}

TEST_F(UartDriverTest, BadIrqFailsThePortOpeningWithStatusOne) {
    door_run().session.com_port = 2;
    door_run().session.com_base_address = 0x3E8;
    door_run().session.com_irq = 1;
    // The hardware installs even with this IRQ, so the failure checked below comes from the
    // opening and not from the setup.
    ASSERT_TRUE(install_serial_hardware(port_settings_of(door_run().session, door_run().settings)));
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = run_to_exit([] { open_door_port(); });
    std::string said =
        ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("Cannot Open Communications Port!\r\n"), std::string::npos);
    EXPECT_FALSE(driver_state().uart.is_open);
}

TEST_F(UartDriverTest, NoUartAtTheBaseIsCodeThree) {
    door_run().session.com_port = 2;
    door_run().session.com_base_address = 0x3E8;
    door_run().session.com_irq = 5;
    ASSERT_TRUE(install_serial_hardware(port_settings_of(door_run().session, door_run().settings)));
    // The door looks for the UART somewhere else than where it sits.
    EXPECT_EQ(uart_open(door_run().session.com_port, 0x2E8, 5, UART_RING_SIZE), 3);
    // The refused open must leave no ring allocated.
    EXPECT_EQ(driver_state().uart.ring_buffer, nullptr);
}

TEST_F(UartDriverTest, ModemWithoutCtsFailsTheOpenAndPutsTheVectorBack) {
    use_modem();
    modem.cts_up = false;
    // COM1 uses IRQ 4 and so vector 0x0C. The sentinel has to be there before the open, or there
    // would be nothing recognisable to restore.
    set_interrupt_vector(0x0C, sentinel_handler);
    int64_t started = clock_.monotonic_ms();

    EXPECT_EQ(open_uart(0, 0, 0), 4);

    // Five reads with four pauses of 18 ticks (about a second each).
    int64_t waited = clock_.monotonic_ms() - started;
    // A tick lasts 10000 / 182 ms, about 55 ms, so four pauses of 18 ticks come to 3956 ms in
    // integer arithmetic.
    EXPECT_GE(waited, 4 * 18 * 10000 / 182);
    EXPECT_LT(waited, 5000);
    EXPECT_FALSE(driver_state().uart.is_open);
    EXPECT_EQ(driver_state().uart.ring_buffer, nullptr);
    EXPECT_EQ(get_interrupt_vector(0x0C), &sentinel_handler);
    EXPECT_EQ(installed_pic()->mask(0), Pic8259Pair::MASTER_MASK_AT_BOOT);
    // A failed open drops OUT2 but leaves DTR up, since many modems hang up when DTR falls.
    EXPECT_TRUE(installed_uart()->dtr());
    EXPECT_FALSE(installed_uart()->out2());
}

TEST_F(UartDriverTest, CtsRisingDuringTheWaitOpensThePort) {
    use_modem();
    modem.cts_up = false;
    struct RaiseCts : IdleBackend {
        testing::TestIdle* inner;
        ModemLine* modem;
        // The driver does not return until its wait is over, so the poll inside that wait is where
        // the test can act. The inner poll runs first, which lets the clock move before it is
        // compared with 1500.
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            if (inner->clock->mono >= 1500) modem->cts_up = true;
            return ready;
        }
    } raise;
    raise.inner = &idle;
    raise.modem = &modem;
    set_idle_backend(&raise);
    EXPECT_EQ(open_uart(0, 0, 0), 0);
    EXPECT_TRUE(driver_state().uart.is_open);
    // The backend is a local object, so the fixture's own must be put back before it goes out of
    // scope.
    set_idle_backend(&idle);
}

struct SpeedCase {
    int32_t speed;
    // The divisor is 115200 / speed: 19200 gives 6 and 38400 gives 3. A speed of 0 is treated like
    // 2400 and gives 48. Integer division would turn 230400 into 0, so the result is held at 1.
    uint16_t divisor;
};

class UartSpeedTest : public UartDriverTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(UartSpeedTest, DivisorFollowsThePortSpeed) {
    door_run().session.port_speed = GetParam().speed;
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    EXPECT_EQ(uart_set_line(0, 8, door_run().session.port_speed), 0);
    EXPECT_EQ(installed_uart()->divisor(), GetParam().divisor);
    EXPECT_EQ(installed_uart()->line_control(), 0x03);  // 8 data bits, no parity, 1 stop bit
}

INSTANTIATE_TEST_SUITE_P(Speeds, UartSpeedTest,
                         ::testing::Values(SpeedCase{19200, 6}, SpeedCase{2400, 48},
                                           SpeedCase{0, 48}, SpeedCase{38400, 3},
                                           SpeedCase{115200, 1},
                                           // Faster than the UART: its fastest divisor.
                                           SpeedCase{230400, 1}));

TEST_F(UartDriverTest, SetLineTakesParityAndDataBitsAndRefusesTheRest) {
    EXPECT_EQ(uart_set_line(0, 8, door_run().session.port_speed), 2);  // not open
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    ASSERT_EQ(uart_set_line(0, 8, door_run().session.port_speed), 0);
    EXPECT_EQ(uart_set_line(2, 7, door_run().session.port_speed), 0);
    // The value is 0x02 for seven data bits plus 0x18 for parity enabled and even.
    EXPECT_EQ(installed_uart()->line_control(), 0x1A);  // 7 bits, even parity
    // Each pair spoils one argument and keeps the other acceptable. The UART itself can do 5 data
    // bits, but the driver refuses them. A refusal must come before the register is written, which
    // the unchanged 0x1A shows.
    for (auto [parity, bits] : {std::pair{3, 8}, {-1, 8}, {0, 5}, {0, 9}}) {
        EXPECT_EQ(uart_set_line(parity, bits, door_run().session.port_speed), 2);
        EXPECT_EQ(installed_uart()->line_control(), 0x1A);  // left as it was
    }
}

TEST_F(UartDriverTest, CloseLeavesDtrRaisedAndPutsTheMachineBack) {
    set_interrupt_vector(0x0C, sentinel_handler);
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    uart_close();
    Uart16550* uart = installed_uart();
    EXPECT_TRUE(uart->dtr());
    EXPECT_TRUE(uart->rts());
    // With OUT2 down and the interrupt enables cleared, the UART can no longer raise the vector
    // that has just gone back to its earlier handler.
    EXPECT_FALSE(uart->out2());
    EXPECT_EQ(uart->interrupt_enable(), 0);
    EXPECT_FALSE(uart->fifo_enabled());
    EXPECT_EQ(installed_pic()->mask(0), Pic8259Pair::MASTER_MASK_AT_BOOT);
    EXPECT_EQ(get_interrupt_vector(0x0C), &sentinel_handler);
    EXPECT_FALSE(driver_state().uart.is_open);
    uart_close();  // closing a closed port does nothing
    EXPECT_TRUE(uart->dtr());
}

TEST_F(UartDriverTest, OpeningAnOpenPortDoesNothing) {
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    uint8_t* ring = driver_state().uart.ring_buffer.get();
    EXPECT_EQ(uart_open(door_run().session.com_port, 0x3F8, 4, UART_RING_SIZE), 0);
    // The same pointer shows that the second open did not replace the ring, which would have lost
    // unread bytes.
    EXPECT_EQ(driver_state().uart.ring_buffer.get(), ring);
}

TEST_F(UartDriverTest, FullRingKeepsTheOldestBytes) {
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    std::string sent;
    // A repeating alphabet makes a lost or misplaced byte visible, which one repeated letter would
    // not. The 7000 bytes exceed the ring's room by 835.
    for (int i = 0; i < 7000; ++i)
        sent.push_back(static_cast<char>('A' + i % 26));
    caller_sends(sent);
    let_input_arrive();

    std::string got;
    // An empty ring reads as -1, so the loop tests for a negative value and a zero byte would not
    // end it.
    for (int b = port_get_byte(); b >= 0; b = port_get_byte())
        got.push_back(static_cast<char>(b));
    // 6166 cells hold at most 6165 unread bytes; the rest were dropped.
    ASSERT_EQ(got.size(), 6165u);
    EXPECT_EQ(got, sent.substr(0, 6165));

    // With room again, new bytes are taken.
    caller_sends("xyz");
    let_input_arrive();
    // The 'x' comes next, so none of the 835 dropped bytes turns up late.
    EXPECT_EQ(port_get_byte(), 'x');
}

TEST_F(UartDriverTest, RingWrapsAround) {
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    std::string got;
    // Each round is read out before the next one, so the ring never fills; only its positions move
    // on and pass the end.
    for (int round = 0; round < 5; ++round) {
        caller_sends(std::string(2000, static_cast<char>('a' + round)));
        let_input_arrive();
        for (int b = port_get_byte(); b >= 0; b = port_get_byte())
            got.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(got.size(), 10000u);
    // Counted from the first cell, the 'd' round starts at 6000 and runs past the 6166th cell, so
    // this slice is the one that crosses the end.
    EXPECT_EQ(got.substr(6000, 2000), std::string(2000, 'd'));
}

TEST_F(UartDriverTest, NothingIsReceivedWhileInterruptsAreOff) {
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    disable_interrupts();
    caller_sends("k");
    // The devices are served while interrupts are off, so the byte cannot get into the ring yet.
    // It is not lost: enabling interrupts is enough to deliver it.
    service_devices();
    EXPECT_TRUE(port_rx_empty());
    enable_interrupts();
    EXPECT_FALSE(port_rx_empty());
    EXPECT_EQ(port_peek_input(), 'k');
    EXPECT_EQ(port_get_byte(), 'k');
}

TEST_F(UartDriverTest, PurgeDropsWhatWasReceived) {
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    caller_sends("typed ahead");
    let_input_arrive();
    port_purge_input();
    EXPECT_TRUE(port_rx_empty());
    EXPECT_EQ(port_get_byte(), -1);
    // An empty peek gives 0 where an empty read gives -1, so a peek alone cannot tell an empty
    // ring from a zero byte.
    EXPECT_EQ(port_peek_input(), 0);
}

TEST_F(UartDriverTest, PeekLooksAtTheSysopKeyboardFirst) {
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    caller_sends("B");
    let_input_arrive();
    attach_keyboard();
    keyboard.type("A");
    EXPECT_EQ(port_peek_input(), 'A');
    keyboard.keys.clear();
    keyboard.keys.push_back(0x13B);  // F1: a key without an ASCII code
    // The waiting key hides the caller's 'B' even though it has no character to give: the peek
    // returns 0 and does not go on to the ring.
    EXPECT_EQ(port_peek_input(), 0);
    keyboard.keys.clear();
    EXPECT_EQ(port_peek_input(), 'B');
    EXPECT_EQ(port_peek_input(), 'B');  // not taken
    EXPECT_EQ(port_get_byte(), 'B');
}

TEST_F(UartDriverTest, CarrierLostBeforeASendEndsTheRunWithNothingSent) {
    remote_session(true);
    clear_received();
    line.carrier_up = false;
    EXPECT_EQ(run_to_exit([] { port_send_text("hello"); }),
              exit_status_of(RunOutcome::carrier_lost));
    EXPECT_EQ(caller_received(), "");
    // An exit status reaches the parent process as a single byte, so the value is checked in that
    // form too.
    EXPECT_EQ(exit_status_byte(exit_status_of(RunOutcome::carrier_lost)), 157);
}

TEST_F(UartDriverTest, CarrierLostWhileWaitingForCtsEndsTheRun) {
    use_modem();
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    modem.cts_up = false;
    // The drop is set 2000 ms ahead so that it falls during the wait for CTS. The wait must
    // therefore keep watching the carrier as well as CTS.
    modem.carrier_until_ms = clock_.mono + 2000;
    EXPECT_EQ(run_to_exit([] { port_send_byte('x'); }), exit_status_of(RunOutcome::carrier_lost));
    EXPECT_EQ(modem.sent(), "");
    EXPECT_GT(idle.waits, 10);  // it slept, it did not spin
}

TEST_F(UartDriverTest, CtsWaitIsBoundedAndNotRepeatedWhileCtsStaysLow) {
    use_modem();
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    modem.cts_up = false;
    int64_t started = clock_.mono;
    // The 'a' waits out UART_SEND_WAIT_MS and is then sent anyway; the 'b' goes straight after it
    // because CTS has not risen since. The total is thus at least one wait but less than two.
    port_send_text("ab");
    int64_t waited = clock_.mono - started;
    EXPECT_EQ(modem.sent(), "ab");
    EXPECT_GE(waited, UART_SEND_WAIT_MS);
    EXPECT_LT(waited, 2 * UART_SEND_WAIT_MS);

    // Once CTS is back, a byte waits for it again when it drops.
    modem.cts_up = true;
    // This byte is sent with CTS up, which lets the driver treat the next low CTS as a new drop
    // that deserves its own wait.
    port_send_byte('c');
    modem.cts_up = false;
    started = clock_.mono;
    port_send_byte('d');
    EXPECT_GE(clock_.mono - started, UART_SEND_WAIT_MS);
    EXPECT_EQ(modem.sent(), "abcd");
}

TEST_F(UartDriverTest, BusyHostMakesTheSendWaitInIdleWaits) {
    use_modem();
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    modem.writable = false;
    struct FreeLater : IdleBackend {
        testing::TestIdle* inner;
        ModemLine* modem;
        int waits = 0;
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            // The line frees up in the third wait, so a final count of exactly 3 shows that the
            // send stops waiting as soon as there is room.
            if (++waits == 3) modem->writable = true;
            return ready;
        }
    } later;
    later.inner = &idle;
    later.modem = &modem;
    set_idle_backend(&later);
    port_send_byte('z');
    EXPECT_EQ(later.waits, 3);
    EXPECT_EQ(modem.sent(), "z");
    set_idle_backend(&idle);
}

TEST_F(UartDriverTest, HostThatTakesNothingHoldsTheSendUntilAWatchEndsTheRun) {
    use_modem();
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    modem.writable = false;
    // No bounded wait drops the bytes while the run goes on: the inactivity
    // watch ends the run in the 241st second, and its notice, the goodbye and
    // the close get the end's ten seconds all told.
    const int64_t started = clock_.mono;
    const int waits = idle.waits;
    EXPECT_EQ(run_to_exit([] { port_send_text("abc"); }),
              exit_status_of(RunOutcome::returned_to_bbs));
    EXPECT_GE(clock_.mono - started, 241'000);
    EXPECT_LE(clock_.mono - started, 241'000 + END_DRAIN_MS + 100);
    EXPECT_EQ(modem.sent(), "");  // nothing was taken, and nothing waits past the end
    // It slept between looks: a few waits a second, not one for every poll.
    EXPECT_LT(idle.waits - waits, (clock_.mono - started) / 50);
}

TEST_F(UartDriverTest, TheSysopAndTheTimeLimitEndARunWhoseSendWaits) {
    struct Case {
        const char* name;
        std::vector<uint16_t> keys;
        int16_t minutes;
        // Both bounds count from the start of the send. F8 is already waiting by then, so its
        // lower bound is 0; two minutes give 120,000. Each upper bound adds the drain time and 100
        // ms of slack.
        int64_t ends_after_ms;  // at the earliest
        int64_t ends_by_ms;     // at the latest
    };
    const Case cases[] = {
        {"the sysop's F8", {PCKEY_F8}, 60, 0, END_DRAIN_MS + 100},
        // Two minutes: the warning, itself stalled, must not hold the end back.
        {"the time limit", {}, 2, 120'000, 120'000 + END_DRAIN_MS + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture and each ends the run, so the door starts afresh on every
        // pass. Local mode and the interface are set again after the reset, before the port is
        // opened.
        testing::reset_door_state(clock_, idle, line);
        door_run().session.local_mode = false;
        door_run().session.com_interface = IFACE_STANDARD;
        use_modem();
        ASSERT_EQ(open_uart(0, 0, 0), 0);
        attach_keyboard();
        keyboard.keys.assign(c.keys.begin(), c.keys.end());
        door_run().session.entry_minutes = c.minutes;
        // The limit is armed once entry_minutes holds this case's value, and before the line
        // stalls.
        arm_time_limit();
        modem.writable = false;
        const int64_t started = clock_.mono;
        EXPECT_EQ(run_to_exit([] { port_send_text("stalled"); }),
                  exit_status_of(RunOutcome::returned_to_bbs));
        EXPECT_GE(clock_.mono - started, c.ends_after_ms);
        EXPECT_LE(clock_.mono - started, c.ends_by_ms);
        // The modem belongs to the fixture and outlives the pass, so its flag is set back by hand
        // for the next one.
        modem.writable = true;
    }
}

TEST_F(UartDriverTest, StallLongerThanAnyBoundedWaitLosesNoByte) {
    use_modem();
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    modem.writable = false;
    // A paused terminal, resumed after three times the old give-up.
    struct ResumeLater : IdleBackend {
        testing::TestIdle* inner;
        ModemLine* modem;
        // A point on the test clock, not a length of time.
        int64_t at;
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            if (inner->clock->mono >= at) modem->writable = true;
            return ready;
        }
    } later;
    later.inner = &idle;
    later.modem = &modem;
    later.at = clock_.mono + 3 * SEND_WAIT_MS;
    set_idle_backend(&later);
    // NO_EXIT shows that the stall alone did not end the run: the send waited, then finished.
    EXPECT_EQ(run_to_exit([] { port_send_text("abc"); }), NO_EXIT);
    EXPECT_EQ(modem.sent(), "abc");
    EXPECT_GE(clock_.mono, later.at);
    set_idle_backend(&idle);
}

TEST_F(UartDriverTest, AtTheEndAStalledHostCostsOneWaitToTheDeadline) {
    use_modem();
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    modem.writable = false;
    // From here a stalled send is bounded by END_DRAIN_MS, where a send during the run waits until
    // the line takes it or the run ends.
    begin_leaving();
    const int64_t started = clock_.mono;
    port_send_text("bye");
    EXPECT_GE(clock_.mono - started, END_DRAIN_MS);
    EXPECT_LT(clock_.mono - started, END_DRAIN_MS + 200);
    // Given up: the bytes after it do not wait, and none is queued unbounded.
    port_send_text("more");
    // Measured from the same start, so the second text must fit within the slack of the first and
    // cannot wait again.
    EXPECT_LT(clock_.mono - started, END_DRAIN_MS + 200);
    EXPECT_EQ(modem.sent(), "");
    modem.writable = true;
    port_send_byte('!');
    // Giving up is not final: once the line takes bytes again the next one goes out, without the
    // abandoned text before it.
    EXPECT_EQ(modem.sent(), "!");
}

TEST_F(UartDriverTest, CarrierLostBeforeAReceiveEndsTheRun) {
    remote_session(false);
    caller_sends("Y");
    line.hang_up_when_drained = true;
    // The caller did send a byte before the loss, yet the receive ends the run instead of
    // returning it.
    EXPECT_EQ(run_to_exit([] { port_get_byte(); }), exit_status_of(RunOutcome::carrier_lost));
}

TEST_F(UartDriverTest, GetByteOnAnEmptyRingChecksTheCarrierFirst) {
    remote_session(false);
    EXPECT_EQ(port_get_byte(), -1);
    line.carrier_up = false;
    EXPECT_EQ(port_rx_empty(), true);  // no carrier check
    EXPECT_EQ(port_peek_input(), 0);   // no carrier check
    EXPECT_EQ(run_to_exit([] { port_get_byte(); }), exit_status_of(RunOutcome::carrier_lost));
}

TEST_F(UartDriverTest, AScreenReachesTheCallerInOneWrite) {
    remote_session(true);
    clear_received();
    int writes = line.writes;
    std::string screen;
    for (int row = 1; row <= 24; ++row)
        screen += "\x1b[" + std::to_string(row) + ";1H\x1b[0;1;33m" + std::string(60, '\xb0');
    port_send_text(screen.c_str());
    EXPECT_EQ(line.writes, writes);  // nothing went out byte by byte
    run_flush_hooks();
    // A row is 74 bytes plus the digits of its number, so 24 rows make 1815 bytes. Divided by 4096
    // that is 0, which leaves one write allowed.
    EXPECT_LE(line.writes - writes, 1 + static_cast<int>(screen.size() / 4096));
    EXPECT_EQ(line.output, screen);
}

TEST_F(UartDriverTest, FlowControlRaisesRts) {
    ASSERT_EQ(open_uart(0, 0, 0), 0);
    // The value 0x09 keeps DTR and OUT2 and clears just the RTS bit, 0x02, so that bit is what the
    // next call has to change.
    io_out(driver_state().uart.mcr_port, 0x09);  // RTS down
    port_set_flow_control(true);
    EXPECT_TRUE(installed_uart()->rts());
}

TEST_F(UartDriverTest, FixtureOpensCom1OnTheMemoryLine) {
    remote_session(true);
    EXPECT_TRUE(driver_state().uart.is_open);
    EXPECT_EQ(driver_state().port.active_interface, IFACE_STANDARD);
    caller_sends("Q");
    bus_idle(10);
    EXPECT_EQ(port_get_byte(), 'Q');
    port_send_text("ok");
    run_flush_hooks();
    // Only the tail is compared, because output from before this text was not cleared here.
    EXPECT_EQ(line.output.substr(line.output.size() - 2), "ok");
}

}  // namespace
}  // namespace quill
