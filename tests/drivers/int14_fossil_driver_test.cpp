/*
 * Checks the two drivers that reach the serial port through interrupt 14h, one over an extended
 * BIOS and one over a FOSSIL driver. A test installs a model as the interrupt's handler, calls the
 * ebios_ or fossil_ functions, and then reads the registers of each call the model recorded, along
 * with its line settings and the bytes the caller got. The last tests run the same steps over both
 * kinds: a model told to stall takes no more bytes, and replaced idle backends change the stall or
 * the carrier while a send is waiting.
 */
#include "drivers/int14_fossil_driver.h"
#include "drivers/driver_state.h"

#include <memory>

#include "door/time_watch.h"
#include "drivers/port.h"
#include "drivers/send_wait.h"
#include "host/line/host_line.h"
#include "model/door_session.h"
#include "model/run_outcome.h"
#include "pc/bios_int14.h"
#include "pc/ebios_model.h"
#include "pc/fossil_model.h"
#include "support/door_fixture.h"

namespace quill::testing {
namespace {

class Int14Test : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        restart();
    }
    void TearDown() override {
        restart();
        DoorFixture::TearDown();
    }
    // A fresh run: nothing resident on interrupt 14h, a caller without bytes
    // in flight.
    void restart() {
        reset_door_state(clock_, idle, line);
        ebios.reset();
        fossil.reset();
        line = MemoryLine{};
    }
    EbiosModel& make_ebios(uint16_t port = 0) {
        ebios = std::make_unique<EbiosModel>(port, &line);
        attach_device(ebios.get());
        install_int14_handler(ebios.get());
        return *ebios;
    }
    FossilModel& make_fossil(bool extended, uint16_t port = 0) {
        fossil = std::make_unique<FossilModel>(port, &line, extended);
        attach_device(fossil.get());
        install_int14_handler(fossil.get());
        return *fossil;
    }
    // The kind of driver asked for, installed and opened, then stalled; its
    // stall switch.
    bool& open_stalled(bool ebios_kind) {
        // The stall is switched on only after the open has succeeded. The returned reference
        // points into the model, so it is good only until the next restart() destroys that model.
        if (ebios_kind) {
            make_ebios();
            EXPECT_EQ(ebios_open(0, 38400, 0, 8, 1), 0);
            ebios->stalled = true;
            return ebios->stalled;
        }
        make_fossil(true);
        EXPECT_EQ(fossil_open(0), 0);
        fossil->stalled = true;
        return fossil->stalled;
    }
    static int count_calls(const std::vector<Int14Registers>& calls, uint8_t ah) {
        int n = 0;
        for (const Int14Registers& r : calls)
            n += r.ah() == ah;
        return n;
    }

    // A test round uses at most one of these models, since each installs itself as the handler of
    // the same interrupt. restart() clears both before another is made.
    std::unique_ptr<EbiosModel> ebios;
    std::unique_ptr<FossilModel> fossil;
};

// ---- INT14 with an extended BIOS ----

TEST_F(Int14Test, EbiosSpeedCodes) {
    struct Case {
        int32_t speed;
        int result;
        int code;
    };
    // The three speeds from 65536 to 131071 share code 0x0C: in hex they are 0x10000, 0x1C200 and
    // 0x1FFFF, with the same upper 16 bits, 1. 131072 is 0x20000, upper half 2, and is refused. A
    // code of -1 is not compared, because a refused speed makes no 04h call.
    const Case cases[] = {
        {115200, 0, 0x0C}, {65536, 0, 0x0C}, {131071, 0, 0x0C}, {57600, 0, 0x0A}, {38400, 0, 0x09},
        {19200, 0, 0x08},  {9600, 0, 0x07},  {4800, 0, 0x06},   {2400, 0, 0x05},  {1200, 0, 0x04},
        {300, 0, 0x02},    {600, 3, -1},     {131072, 3, -1},   {14400, 3, -1},   {0, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        restart();
        EbiosModel& model = make_ebios();
        EXPECT_EQ(ebios_open(0, c.speed, 0, 8, 1), c.result);
        EXPECT_EQ(count_calls(model.calls, 0x04), c.result == 0 ? 1 : 0);
        for (const Int14Registers& r : model.calls) {
            if (r.ah() == 0x04) {
                EXPECT_EQ(r.cl(), c.code);
            }
        }
        EXPECT_EQ(driver_state().port.active_interface,
                  c.result == 0 ? IFACE_INT14 : IFACE_STANDARD);
    }
}

TEST_F(Int14Test, EbiosOpenMakesItsCallsInOrderOnItsPort) {
    EbiosModel& model = make_ebios(3);
    ASSERT_EQ(ebios_open(3, 19200, 2, 7, 2), 0);
    struct Expected {
        uint16_t ax, bx, cx;
    };
    // The high byte of AX is the function. In the 04h call BH is the parity, BL the stop bits less
    // one, CH the data bits less five and CL the speed code. Parity 2 with 2 stop bits gives BX
    // 0x0201; 7 data bits at 19200 give CX 0x0208. DX must carry the port in every call, not just
    // in this one.
    const Expected expected[] = {
        {0x0600, 0, 0},      {0xF400, 0, 0}, {0x0400, 0x0201, 0x0208}, {0x2000, 0, 0},
        {0x1E00, 0x0012, 0}, {0x0900, 0, 0}, {0xFB13, 0, 0},
    };
    ASSERT_EQ(model.calls.size(), std::size(expected));
    for (std::size_t i = 0; i < model.calls.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.calls[i].ax, expected[i].ax);
        EXPECT_EQ(model.calls[i].bx, expected[i].bx);
        EXPECT_EQ(model.calls[i].cx, expected[i].cx);
        EXPECT_EQ(model.calls[i].dx, 3);
    }
    EXPECT_EQ(model.speed, 19200);
    EXPECT_EQ(model.parity, 'E');
    EXPECT_EQ(model.data_bits, 7);
    EXPECT_EQ(model.stop_bits, 2);
    EXPECT_TRUE(model.flow_control);
}

TEST_F(Int14Test, EbiosOpenFailsWithoutTheExtendedBios) {
    EXPECT_EQ(ebios_open(0, 19200, 0, 8, 1), 1);  // a plain BIOS: AX comes back unchanged
    EbiosModel& model = make_ebios(1);
    EXPECT_EQ(ebios_open(0, 19200, 0, 8, 1), 1);  // no such port: AH = FFh
    // Port 1 does exist on this model, so the open gets past the refusals that return 1 and
    // reports the absent extension as 2.
    model.has_extension = false;
    EXPECT_EQ(ebios_open(1, 19200, 0, 8, 1), 2);
    EXPECT_EQ(driver_state().port.active_interface, IFACE_STANDARD);
}

TEST_F(Int14Test, EbiosTransfers) {
    EbiosModel& model = make_ebios();
    ASSERT_EQ(ebios_open(0, 38400, 0, 8, 1), 0);
    EXPECT_TRUE(ebios_rx_empty());
    EXPECT_EQ(ebios_get_byte(), -1);
    EXPECT_EQ(ebios_peek_input(), 0);
    caller_sends("ok");
    EXPECT_FALSE(ebios_rx_empty());
    EXPECT_EQ(ebios_peek_input(), 'o');
    EXPECT_EQ(ebios_get_byte(), 'o');
    EXPECT_EQ(ebios_get_byte(), 'k');
    EXPECT_EQ(ebios_get_byte(), -1);
    for (char c : std::string("Hi there"))
        ebios_send_byte(static_cast<uint8_t>(c));
    bus_idle(0);
    EXPECT_EQ(line.sent(), "Hi there");

    caller_sends("stale");
    // Makes sure the bytes have arrived before the purge; on a queue that was still empty the
    // purge would prove nothing.
    EXPECT_FALSE(ebios_rx_empty());
    ebios_purge_input();
    EXPECT_TRUE(ebios_rx_empty());
    EXPECT_EQ(count_calls(model.calls, 0x10), 1);
    ebios_purge_output();
    EXPECT_EQ(count_calls(model.calls, 0x11), 1);
}

TEST_F(Int14Test, EbiosCarrierIsAlBit7OfTheStatus) {
    make_ebios();
    ASSERT_EQ(ebios_open(0, 38400, 0, 8, 1), 0);
    EXPECT_TRUE(ebios_carrier());
    line.carrier_up = false;
    EXPECT_FALSE(ebios_carrier());
}

// ---- FOSSIL ----

TEST_F(Int14Test, FossilOpenAndCloseFollowWhichInitialiseAnswered) {
    struct Case {
        bool extended;
        std::vector<uint16_t> open_calls;
        uint8_t close_call;
    };
    // The open tries 0x1C00 first. If the driver does not answer it, 0x0400 initialises instead;
    // flow control (0x0FF2) and DTR (0x0601) follow in both cases. The close has to match the call
    // that was answered, 1Dh or 05h, so the choice is kept in fossil_extended from open to close
    // and cleared there.
    const Case cases[] = {
        {true, {0x1C00, 0x0FF2, 0x0601}, 0x1D},
        {false, {0x1C00, 0x0400, 0x0FF2, 0x0601}, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extended);
        restart();
        FossilModel& model = make_fossil(c.extended, 1);
        ASSERT_EQ(fossil_open(1), 0);
        EXPECT_EQ(driver_state().int14.fossil_extended, c.extended);
        EXPECT_EQ(driver_state().port.active_interface, IFACE_FOSSIL);
        std::vector<uint16_t> calls;
        for (const Int14Registers& r : model.calls) {
            calls.push_back(r.ax);
            EXPECT_EQ(r.dx, 1);
        }
        EXPECT_EQ(calls, c.open_calls);
        EXPECT_TRUE(model.initialised);
        EXPECT_TRUE(model.dtr);
        EXPECT_TRUE(model.flow_control);

        fossil_close();
        EXPECT_EQ(model.calls.back().ah(), c.close_call);
        EXPECT_EQ(model.closed_with, c.close_call);
        EXPECT_FALSE(model.initialised);
        EXPECT_FALSE(driver_state().int14.fossil_extended);
        EXPECT_EQ(driver_state().port.active_interface, IFACE_STANDARD);
    }
}

TEST_F(Int14Test, FossilOpenFailsWithoutTheSignature) {
    EXPECT_EQ(fossil_open(0), 1);
    make_fossil(true, 2);
    EXPECT_EQ(fossil_open(0), 1);  // the driver serves another port
    EXPECT_EQ(driver_state().port.active_interface, IFACE_STANDARD);
}

TEST_F(Int14Test, FossilLineBits) {
    struct Case {
        int stop_bits, data_bits, parity;
        int32_t speed;
        int bits;
    };
    // The speed sits in the top three bits and the line format below it. 2400 gives 0xA0, even
    // parity 0x18, 2 stop bits 0x04 and 7 data bits 0x02, together 0xBE. Speeds without a code,
    // and parity 3, give -1. Stop bits come first in the arguments here, unlike in ebios_open(),
    // which takes parity first.
    const Case cases[] = {
        {1, 8, 0, 19200, 0x03}, {1, 8, 0, 38400, 0x23}, {1, 8, 0, 9600, 0xE3},
        {1, 8, 0, 4800, 0xC3},  {1, 8, 0, 2400, 0xA3},  {1, 8, 0, 1200, 0x83},
        {1, 8, 0, 600, 0x63},   {1, 8, 0, 300, 0x43},   {2, 7, 2, 2400, 0xBE},
        {1, 7, 1, 9600, 0xEA},  {1, 8, 0, 57600, -1},   {1, 8, 0, 115200, -1},
        {1, 8, 0, 14400, -1},   {1, 8, 3, 2400, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_EQ(fossil_line_bits(c.stop_bits, c.data_bits, c.parity, c.speed), c.bits);
    }
}

TEST_F(Int14Test, FossilSetLineSendsTheBitsOrLeavesTheDriversSpeed) {
    FossilModel& model = make_fossil(true);
    EXPECT_EQ(fossil_set_line(1, 8, 0, 19200), 1);  // not open yet
    ASSERT_EQ(fossil_open(0), 0);
    EXPECT_EQ(fossil_set_line(1, 8, 0, 38400), 0);
    EXPECT_EQ(model.calls.back().ax, 0x0023);
    EXPECT_EQ(model.speed, 38400);
    std::size_t calls = model.calls.size();
    // 57600 has no FOSSIL code, so the function returns 1 before calling the driver: the number of
    // calls and the speed set earlier both stay as they were.
    EXPECT_EQ(fossil_set_line(1, 8, 0, 57600), 1);
    EXPECT_EQ(model.calls.size(), calls);
    EXPECT_EQ(model.speed, 38400);
    EXPECT_EQ(fossil_set_line(1, 8, 0, 19200), 0);
    EXPECT_EQ(model.calls.back().ax, 0x0003);
    EXPECT_EQ(model.speed, 19200);
}

TEST_F(Int14Test, FossilTransfers) {
    FossilModel& model = make_fossil(true);
    ASSERT_EQ(fossil_open(0), 0);
    EXPECT_TRUE(fossil_rx_empty());
    EXPECT_EQ(fossil_get_byte(), -1);
    EXPECT_EQ(count_calls(model.calls, 0x02), 0);  // no receive call without data ready
    EXPECT_EQ(fossil_peek_input(), 0);
    caller_sends("go");
    EXPECT_FALSE(fossil_rx_empty());
    EXPECT_EQ(fossil_peek_input(), 'g');
    EXPECT_EQ(fossil_get_byte(), 'g');
    EXPECT_EQ(fossil_get_byte(), 'o');
    EXPECT_EQ(fossil_get_byte(), -1);
    for (char c : std::string("Welcome"))
        fossil_send_byte(static_cast<uint8_t>(c));
    bus_idle(0);
    EXPECT_EQ(line.sent(), "Welcome");
    EXPECT_EQ(count_calls(model.calls, 0x0B), 7);

    caller_sends("stale");
    EXPECT_FALSE(fossil_rx_empty());
    fossil_purge_input();
    EXPECT_TRUE(fossil_rx_empty());
    // The last recorded call, at n - 1, comes from the fossil_rx_empty() check just above. The two
    // calls of the purge itself are therefore at n - 3 and n - 2.
    std::size_t n = model.calls.size();
    EXPECT_EQ(model.calls[n - 3].ah(), 0x0A);  // purge, then a status call
    EXPECT_EQ(model.calls[n - 2].ah(), 0x03);
    fossil_purge_output();
    EXPECT_EQ(model.calls.back().ah(), 0x09);
}

TEST_F(Int14Test, FossilCarrierIsAlBit7OfTheStatus) {
    make_fossil(false);
    ASSERT_EQ(fossil_open(0), 0);
    EXPECT_TRUE(fossil_carrier());
    line.carrier_up = false;
    EXPECT_FALSE(fossil_carrier());
}

TEST_F(Int14Test, FossilFlowControlByKind) {
    for (bool extended : {true, false}) {
        SCOPED_TRACE(extended);
        restart();
        FossilModel& model = make_fossil(extended);
        ASSERT_EQ(fossil_open(0), 0);
        // The open has already switched flow control on. It is cleared here so that the final
        // check can pass only through the call under test.
        model.flow_control = false;
        // A flag that is already set must survive: the extended kind reads the flags with 0x1F00
        // and writes them back with 0x1F01, so 0x40 becomes 0x42. The other kind has the single
        // call 0x0FF2.
        model.line_flags = 0x40;
        std::size_t before = model.calls.size();
        fossil_set_flow_control(true);
        std::vector<uint16_t> calls;
        for (std::size_t i = before; i < model.calls.size(); ++i)
            calls.push_back(model.calls[i].ax);
        if (extended) {
            EXPECT_EQ(calls, (std::vector<uint16_t>{0x1F00, 0x1F01}));
            EXPECT_EQ(model.calls.back().bl(), 0x42);
        } else {
            EXPECT_EQ(calls, (std::vector<uint16_t>{0x0FF2}));
        }
        EXPECT_TRUE(model.flow_control);
    }
}

// ---- Either kind, on a line that takes no more ----

struct StalledDriver {
    const char* name;
    bool ebios_kind;
    void (*send)(uint8_t);
};

const StalledDriver STALLED_DRIVERS[] = {
    {"EBIOS", true, ebios_send_byte},
    {"FOSSIL", false, fossil_send_byte},
};

TEST_F(Int14Test, StalledSendWaitsForTheDriverThenOnlyForTheEndsDeadline) {
    struct ResumeLater : IdleBackend {
        testing::TestIdle* inner;
        bool* stalled;
        int64_t at;
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            if (inner->clock->mono >= at) *stalled = false;
            return ready;
        }
    };
    for (const StalledDriver& d : STALLED_DRIVERS) {
        SCOPED_TRACE(d.name);
        restart();
        bool& stalled = open_stalled(d.ebios_kind);
        // Taken after open_stalled(), which creates the model. The list belongs to that model, so
        // this reference, like the stall switch, ends with the next restart().
        const std::vector<Int14Registers>& calls = d.ebios_kind ? ebios->calls : fossil->calls;
        // While the run goes on, the byte waits past any bounded wait until
        // the resident driver takes it.
        ResumeLater later;
        later.inner = &idle;
        later.stalled = &stalled;
        later.at = clock_.mono + 3 * SEND_WAIT_MS;
        set_idle_backend(&later);
        int waits = idle.waits;
        // The starting point for the limit on driver calls below, which grows with the number of
        // waits: 100 waits would allow 2 * 101 = 202 calls. A loop that asked the driver without
        // sleeping would exceed it.
        std::size_t calls_before = calls.size();
        d.send('x');
        EXPECT_GE(clock_.mono, later.at);
        // A look or two at the driver between sleeps: it did not spin.
        EXPECT_LE(calls.size() - calls_before, 2u * (idle.waits - waits + 1));
        // later is local to this round, so the plain backend must be back in place before the
        // round ends and the object is gone.
        set_idle_backend(&idle);

        // Once the end has begun, a stall costs one wait to the deadline,
        // and the next byte gets one try and no wait.
        stalled = true;
        begin_leaving();
        int64_t started = clock_.mono;
        d.send('w');
        EXPECT_GE(clock_.mono - started, END_DRAIN_MS);
        EXPECT_LT(clock_.mono - started, END_DRAIN_MS + 200);
        started = clock_.mono;
        d.send('W');
        EXPECT_EQ(clock_.mono, started);

        // Taken again: nothing is lost while it flows.
        stalled = false;
        d.send('y');
        bus_idle(0);
        // Only 'x' and 'y' arrive. 'w' and 'W' were given up during the stall and are not sent
        // once the driver takes bytes again.
        EXPECT_EQ(line.sent(), "xy");
    }
}

TEST_F(Int14Test, CarrierLostWhileASendWaitsEndsTheRun) {
    // The caller hangs up a few waits into the stall.
    struct HangUpLater : IdleBackend {
        TestIdle* inner = nullptr;
        MemoryLine* line = nullptr;
        int waits = 0;
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            // Waits are counted, not time: the carrier drops after the fifth poll has finished, so
            // the send is already waiting when it happens.
            if (++waits == 5) line->carrier_up = false;
            return ready;
        }
    };
    for (const StalledDriver& d : STALLED_DRIVERS) {
        SCOPED_TRACE(d.name);
        restart();
        // The returned switch is ignored because the stall is not lifted in this test. The lost
        // carrier is then what has to bring the send to an end.
        open_stalled(d.ebios_kind);
        HangUpLater later;
        later.inner = &idle;
        later.line = &line;
        set_idle_backend(&later);
        int64_t started = clock_.mono;
        EXPECT_EQ(run_to_exit([&] { d.send('x'); }), exit_status_of(RunOutcome::carrier_lost));
        // The run must end soon after the fifth wait, so the carrier has to be looked at between
        // waits and not only once the byte is gone.
        EXPECT_LT(clock_.mono - started, 1000);
        set_idle_backend(&idle);
    }
}

}  // namespace
}  // namespace quill::testing
