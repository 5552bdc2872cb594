/*
 * Drives the DigiBoard driver's digi_ calls against a simulated adapter and checks both ends, the
 * values the driver returns and what the adapter or the caller's line received. The fixture owns
 * the model and attaches it as a device and as memory; a test then opens a channel and moves bytes
 * or commands. A driver call may only leave work in the adapter's rings or command queue, so
 * bus_idle(0) lets the model catch up before the results are read. Setting the model's halted flag
 * stops it from taking that work, which produces the full ring, full queue and blocked window
 * cases.
 */
#include "drivers/digiboard_driver.h"

#include <memory>

#include "door/time_watch.h"
#include "drivers/driver_state.h"
#include "drivers/port.h"
#include "drivers/send_wait.h"
#include "host/line/host_line.h"
#include "model/door_session.h"
#include "pc/adapter_memory.h"
#include "pc/digiboard_model.h"
#include "support/door_fixture.h"

namespace quill::testing {
namespace {

constexpr uint16_t SEGMENT = 0xD000;
constexpr uint16_t IO_PORT = 0x0324;

class DigiBoardTest : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        restart();
    }
    void TearDown() override {
        restart();
        DoorFixture::TearDown();
    }
    // A fresh run: a machine without an adapter, a caller without bytes in
    // flight.
    void restart() {
        // The door state is reset while the model still exists, because make_adapter() handed out
        // raw pointers to it. Destroying the model first would leave those pointers dangling
        // during the reset.
        reset_door_state(clock_, idle, line);
        adapter.reset();
        line = MemoryLine{};
    }

    // An adapter with the caller on the given channel (counted from 1).
    DigiBoardModel& make_adapter(int channel = 1, DigiBoardConfig config = {}) {
        // These three fields overwrite whatever the passed config holds, so that the model and
        // open() agree on the address; a test chooses only things such as ring sizes. line_channel
        // counts from 0, so channel 2 gives 1.
        config.segment = SEGMENT;
        config.io_port = IO_PORT;
        config.line_channel = channel - 1;
        adapter = std::make_unique<DigiBoardModel>(config, &line);
        attach_device(adapter.get());
        attach_memory(adapter.get());
        return *adapter;
    }
    int open(int channel = 1, int32_t speed = 19200) {
        return digi_open(SEGMENT, IO_PORT, static_cast<uint16_t>(channel), speed, 0, 8, 1);
    }

    std::unique_ptr<DigiBoardModel> adapter;
};

TEST_F(DigiBoardTest, SpeedsAreLookedUpInTheAdaptersTable) {
    struct Case {
        int32_t speed;
        int result;
        int code;
    };
    // A code of -1 marks a refused speed and is not compared. Code 0 is a valid one, for 57600, so
    // only the result tells success from refusal.
    const Case cases[] = {
        {19200, 0, 17}, {600, 0, 4},     {57600, 0, 0},  {38400, 0, 18},
        {2400, 0, 6},   {115200, 3, -1}, {14400, 3, -1}, {0, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        restart();
        DigiBoardModel& model = make_adapter();
        EXPECT_EQ(open(1, c.speed), c.result);
        bus_idle(0);
        if (c.result == 0) {
            ASSERT_FALSE(model.commands.empty());
            EXPECT_EQ(model.commands[0][0], 0x17);
            EXPECT_EQ(model.commands[0][2], c.code);
            EXPECT_EQ(model.commands[0][3], 0x03);  // 8 data bits, 1 stop bit, no parity
            EXPECT_EQ(driver_state().port.active_interface, IFACE_DIGIBOARD);
        } else {
            EXPECT_TRUE(model.commands.empty());
            EXPECT_EQ(driver_state().port.active_interface, IFACE_STANDARD);
        }
    }
}

TEST_F(DigiBoardTest, OpenPostsItsFiveCommandsAndTheLineFollows) {
    DigiBoardModel& model = make_adapter(2);
    ASSERT_EQ(open(2, 19200), 0);
    bus_idle(0);
    using Cmd = std::array<uint8_t, 4>;
    // Each entry holds the command, the channel counted from 0, and two data bytes. For channel 2
    // the second byte is 1; in the first entry 17 is the code for 19200 and 0x03 the line bits.
    // Comparing whole lists also fixes order and number.
    const std::vector<Cmd> expected = {
        {0x17, 1, 17, 0x03},   {0x1B, 1, 0x0E, 0x00}, {0x19, 1, 0x03, 0x00},
        {0x10, 1, 0x00, 0x10}, {0x11, 1, 0x80, 0x1B},
    };
    EXPECT_EQ(model.commands, expected);
    EXPECT_EQ(model.speed, 19200);
    EXPECT_EQ(model.data_bits, 8);
    EXPECT_EQ(model.parity, 'N');
    EXPECT_EQ(model.stop_bits, 1);
    EXPECT_TRUE(model.dtr);
    EXPECT_TRUE(model.rts);
}

TEST_F(DigiBoardTest, LineBitsCarryStopBitsAndParity) {
    DigiBoardModel& model = make_adapter();
    ASSERT_EQ(digi_open(SEGMENT, IO_PORT, 1, 2400, 2, 7, 2), 0);
    bus_idle(0);
    // The call passed parity 2, 7 data bits and 2 stop bits. 7 data bits give 0x02, 2 stop bits
    // 0x04 and even parity 0x18, together 0x1E.
    EXPECT_EQ(model.commands[0][3], 0x02 + 0x04 + 0x18);
    EXPECT_EQ(model.parity, 'E');
    EXPECT_EQ(model.stop_bits, 2);
    EXPECT_EQ(model.data_bits, 7);
}

TEST_F(DigiBoardTest, ControlBlocksFollowTheChannel) {
    make_adapter(1);
    ASSERT_EQ(open(1), 0);
    // The blocks of the two channels lie 0x30 bytes apart: 0x0460 + 0x30 = 0x0490.
    EXPECT_EQ(driver_state().digiboard.control_block, 0x0460);
    EXPECT_EQ(driver_state().digiboard.channel, 0);
    restart();
    make_adapter(2);
    ASSERT_EQ(open(2), 0);
    EXPECT_EQ(driver_state().digiboard.control_block, 0x0490);
    EXPECT_EQ(driver_state().digiboard.channel, 1);
}

TEST_F(DigiBoardTest, ChannelZeroIsRefused) {
    DigiBoardModel& model = make_adapter(1);
    EXPECT_EQ(open(0), 3);
    bus_idle(0);
    EXPECT_TRUE(model.commands.empty());
    EXPECT_EQ(driver_state().port.active_interface, IFACE_STANDARD);
}

TEST_F(DigiBoardTest, BytesFlowBothWaysThroughTheChannelsWindow) {
    DigiBoardModel& model = make_adapter(2);
    ASSERT_EQ(open(2), 0);
    EXPECT_EQ(model.current_window(), 0);
    for (char c : std::string("Hello"))
        digi_send_byte(static_cast<uint8_t>(c));
    EXPECT_EQ(model.current_window(), 1);  // channel 2 keeps its rings in window 1
    bus_idle(0);
    EXPECT_EQ(line.sent(), "Hello");

    caller_sends("yes");
    // An empty ring shows in two ways below: digi_get_byte() returns -1 but digi_peek_input()
    // returns 0, so digi_rx_empty() is the call that tells it from a waiting zero byte.
    EXPECT_FALSE(digi_rx_empty());
    EXPECT_EQ(digi_peek_input(), 'y');
    EXPECT_EQ(digi_get_byte(), 'y');
    EXPECT_EQ(digi_get_byte(), 'e');
    EXPECT_EQ(digi_get_byte(), 's');
    EXPECT_EQ(digi_get_byte(), -1);
    EXPECT_TRUE(digi_rx_empty());
    EXPECT_EQ(digi_peek_input(), 0);
}

TEST_F(DigiBoardTest, RingsWrapAtTheirEnds) {
    DigiBoardConfig config;
    config.tx_cells = 5;
    config.rx_entries = 3;
    make_adapter(1, config);
    ASSERT_EQ(open(1), 0);
    std::string text = "The quick brown fox";
    for (char c : text)
        digi_send_byte(static_cast<uint8_t>(c));
    caller_sends(text);
    std::string got;
    // More text is on its way than the receive ring holds, so -1 can mean that nothing is there
    // yet and is skipped. The limit of 100 tries turns a lost byte into a failed comparison, not
    // an endless loop.
    for (int i = 0; i < 100 && got.size() < text.size(); ++i) {
        int b = digi_get_byte();
        if (b >= 0) got += static_cast<char>(b);
    }
    bus_idle(0);
    EXPECT_EQ(line.sent(), text);
    EXPECT_EQ(got, text);
}

TEST_F(DigiBoardTest, EmptiedMarkOnlyWhenTheLastWaitingEntryIsTaken) {
    DigiBoardModel& model = make_adapter(1);
    ASSERT_EQ(open(1), 0);
    caller_sends("AB");
    bus_idle(0);  // both entries are in the ring
    EXPECT_EQ(digi_get_byte(), 'A');
    EXPECT_EQ(model.emptied_marks, 0);
    // One entry is still waiting, so the mark in the control block of channel index 0 must not be
    // set yet. Taking 'B' empties the ring and sets it; the later read that finds nothing must not
    // count as another emptying.
    EXPECT_NE(model.block_byte(0, DIGI_RX_EMPTIED), 0xFF);
    EXPECT_EQ(digi_get_byte(), 'B');
    EXPECT_EQ(model.emptied_marks, 1);
    EXPECT_EQ(model.block_byte(0, DIGI_RX_EMPTIED), 0xFF);
    EXPECT_EQ(digi_get_byte(), -1);
    EXPECT_EQ(model.emptied_marks, 1);
}

// An open posts five commands, but a queue of four entries holds three and the halted model takes
// none away, so the fourth post fails and the open returns 3. The two bytes at 0x05E0, low byte
// first, hold the queue position: three commands of 4 bytes leave it 12 past the start.
TEST_F(DigiBoardTest, FullCommandQueueRefusesTheOpen) {
    DigiBoardConfig config;
    config.queue_entries = 4;  // three commands fit
    DigiBoardModel& model = make_adapter(1, config);
    model.halted = true;
    EXPECT_EQ(open(1), 3);
    EXPECT_EQ(driver_state().port.active_interface, IFACE_STANDARD);
    // The refused command was never posted.
    EXPECT_EQ(model.global_byte(0x05E0) | (model.global_byte(0x05E1) << 8),
              DigiBoardModel::QUEUE_START + 12);
}

TEST_F(DigiBoardTest, CommandQueueWrapsToItsFirstEntry) {
    DigiBoardConfig config;
    config.queue_entries = 4;
    DigiBoardModel& model = make_adapter(1, config);
    ASSERT_EQ(open(1), 0);  // the adapter takes each command as the door looks at the tail
    for (int i = 0; i < 6; ++i)
        digi_purge_input();
    bus_idle(0);
    // 5 commands from the open and 6 purges make 11, more than two rounds of a queue with four
    // entries.
    EXPECT_EQ(model.commands.size(), 11u);
    EXPECT_EQ(model.commands.back()[0], DIGI_CMD_PURGE_INPUT);
}

TEST_F(DigiBoardTest, CommandsTakeEffectInOrderWithTheBytesAroundThem) {
    make_adapter(1);
    ASSERT_EQ(open(1), 0);
    caller_sends("old");
    EXPECT_FALSE(digi_rx_empty());
    digi_purge_input();
    digi_purge_output();
    digi_send_byte('!');  // sent after the purge: it goes out
    bus_idle(0);
    EXPECT_EQ(line.sent(), "!");
    EXPECT_TRUE(digi_rx_empty());
    caller_sends("new");
    EXPECT_EQ(digi_get_byte(), 'n');
}

TEST_F(DigiBoardTest, TransmitRingThatStaysFullWaitsForTheLineThenForTheEndsDeadline) {
    DigiBoardConfig config;
    config.tx_cells = 4;  // three bytes fit
    DigiBoardModel& model = make_adapter(1, config);
    ASSERT_EQ(open(1), 0);
    bus_idle(0);
    model.halted = true;
    for (char c : std::string("abc"))
        digi_send_byte(static_cast<uint8_t>(c));
    // While the run goes on, the fourth waits in idle waits, past any bounded
    // wait, until the adapter takes more.
    struct ResumeLater : IdleBackend {
        testing::TestIdle* inner;
        DigiBoardModel* model;
        int64_t at;
        // The inner poll runs first so that the time it lets pass counts. The adapter is then
        // released on the first wait that ends at or after the chosen time.
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            if (inner->clock->mono >= at) model->halted = false;
            return ready;
        }
    } later;
    later.inner = &idle;
    later.model = &model;
    later.at = clock_.mono + 3 * SEND_WAIT_MS;
    set_idle_backend(&later);
    const int waits = idle.waits;
    digi_send_byte('d');
    EXPECT_GE(clock_.mono, later.at);
    EXPECT_GT(idle.waits - waits, 100);
    set_idle_backend(&idle);
    bus_idle(0);
    EXPECT_EQ(line.sent(), "abcd");

    // Once the end has begun, a ring that stays full drops the byte at the
    // end's deadline; the next one, while the ring stays full, does not wait.
    model.halted = true;
    for (char c : std::string("efg"))
        digi_send_byte(static_cast<uint8_t>(c));
    begin_leaving();
    int64_t started = clock_.mono;
    digi_send_byte('h');
    EXPECT_GE(clock_.mono - started, END_DRAIN_MS);
    EXPECT_LT(clock_.mono - started, END_DRAIN_MS + 200);
    started = clock_.mono;
    digi_send_byte('H');
    EXPECT_EQ(clock_.mono, started);
    model.halted = false;
    bus_idle(0);
    EXPECT_EQ(line.sent(), "abcdefg");
    digi_send_byte('i');
    bus_idle(0);
    EXPECT_EQ(line.sent(), "abcdefgi");
}

TEST_F(DigiBoardTest, WindowThatCannotBeMappedReportsNoByteAndDropsSends) {
    DigiBoardModel& model = make_adapter(2);
    ASSERT_EQ(open(2), 0);
    caller_sends("X");
    EXPECT_FALSE(digi_rx_empty());  // the entry is in the ring; window 0 still current
    // Channel 2 keeps its rings in window 1, and a halted adapter does not answer the request to
    // switch. The failed read must leave the entry in place, so 'X' comes back after the release,
    // while 'z' is dropped and does not go out later.
    model.halted = true;
    EXPECT_EQ(digi_get_byte(), -1);
    EXPECT_EQ(digi_peek_input(), 0);
    digi_send_byte('z');  // the request flag stays busy now
    EXPECT_EQ(model.current_window(), 0);
    model.halted = false;
    EXPECT_EQ(digi_get_byte(), 'X');
    bus_idle(0);
    EXPECT_EQ(line.sent(), "");
}

TEST_F(DigiBoardTest, CarrierComesFromTheModemStatusByte) {
    make_adapter(1);
    ASSERT_EQ(open(1), 0);
    EXPECT_TRUE(digi_carrier());
    line.carrier_up = false;
    EXPECT_FALSE(digi_carrier());
}

TEST_F(DigiBoardTest, PurgesAndFlowControlPostTheirCommands) {
    DigiBoardModel& model = make_adapter(1);
    ASSERT_EQ(open(1), 0);
    caller_sends("junk");
    bus_idle(0);
    digi_purge_input();
    digi_purge_output();
    digi_set_flow_control(true);
    bus_idle(0);
    // Five commands from the open and three from here make 8; the check also keeps end() - 3
    // inside the list. Switching flow control on posts 0x19 with 0x02, where the open posted 0x19
    // with 0x03.
    ASSERT_GE(model.commands.size(), 8u);
    auto tail = std::vector<std::array<uint8_t, 4>>(model.commands.end() - 3, model.commands.end());
    using Cmd = std::array<uint8_t, 4>;
    EXPECT_EQ(tail, (std::vector<Cmd>{{0x12, 0, 0, 0}, {0x13, 0, 0, 0}, {0x19, 0, 0x02, 0}}));
    EXPECT_TRUE(digi_rx_empty());
    EXPECT_EQ(digi_get_byte(), -1);
}

}  // namespace
}  // namespace quill::testing
