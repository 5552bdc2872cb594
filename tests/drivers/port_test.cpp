/*
 * Opens the door's communications port over four interfaces and checks what the caller, the
 * console and the exit status show. A shared helper installs the virtual serial hardware from the
 * session and settings, runs the port opening, and returns the status with the captured text. The
 * parameterized fixture fills in the session during SetUp, because both the hardware and the
 * opening are configured from it. Bytes then pass through the fixture's memory line in both
 * directions, with idle steps between to let the virtual devices work.
 */
#include "drivers/port.h"
#include "door/door_opening.h"
#include "door/door_run.h"
#include "drivers/driver_state.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "door/time_watch.h"
#include "drivers/uart_driver.h"
#include "host/line/host_line.h"
#include "model/door_session.h"
#include "pc/pc_machine.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

using testing::DoorFixture;
using testing::NO_EXIT;
using testing::run_to_exit;

class PortTest : public DoorFixture {
protected:
    // Opens the port as the door opening does, capturing what the sysop's
    // console is told; returns the status the door ended with, or NO_EXIT.
    int open_port(std::string* said) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // The lambda captures nothing, so everything it needs comes from door_run(). The install
        // result is not looked at here: a line that cannot be opened is expected to show as status
        // 1 from the whole run.
        int status = run_to_exit([] {
            if (!door_run().session.local_mode)
                install_serial_hardware(port_settings_of(door_run().session, door_run().settings));
            open_door_port();
        });
        *said = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
        return status;
    }
};

TEST_F(PortTest, LocalModeOpensNothing) {
    door_run().session.local_mode = true;
    std::string said;
    EXPECT_EQ(open_port(&said), NO_EXIT);
    EXPECT_FALSE(driver_state().uart.is_open);
    EXPECT_EQ(said, "");
}

TEST_F(PortTest, LineThatCannotBeOpenedFailsThePortOpening) {
    // The fixture's memory line is taken away: the door opens QUILL_LINE.
    set_host_line(nullptr);
    // Three forms of line, a descriptor number, a device path and a TCP endpoint, must all fail
    // with the same status and message.
    for (const char* value : {"fd:987", "/dev/no-such-serial-device", "tcp:127.0.0.1:1"}) {
        SCOPED_TRACE(value);
        door_run().settings.line = value;
        door_run().session.local_mode = false;
        door_run().session.com_interface = IFACE_STANDARD;
        std::string said;
        EXPECT_EQ(open_port(&said), 1);
        EXPECT_NE(said.find("Cannot Open Communications Port!\r\n"), std::string::npos);
        EXPECT_FALSE(serial_hardware_error().empty());
        EXPECT_FALSE(driver_state().uart.is_open);
        EXPECT_EQ(host_line(), nullptr);
    }
}

struct InterfaceCase {
    int iface;
    uint16_t segment;
    uint16_t io_port;
    uint16_t channel;
};

class PortInterfaceTest : public PortTest, public ::testing::WithParamInterface<InterfaceCase> {
protected:
    void SetUp() override {
        PortTest::SetUp();
        door_run().session.local_mode = false;
        door_run().session.com_interface = GetParam().iface;
        door_run().session.digiboard_address = GetParam().segment;
        door_run().session.digiboard_io_port = GetParam().io_port;
        door_run().session.digiboard_channel = GetParam().channel;
        door_run().session.port_speed = 19200;
    }
};

TEST_P(PortInterfaceTest, BytesBothWaysThenCarrierLoss) {
    std::string said;
    ASSERT_EQ(open_port(&said), NO_EXIT);
    EXPECT_EQ(said, "");
    EXPECT_EQ(driver_state().port.active_interface, GetParam().iface);

    port_send_text("hello ");
    port_send_byte('!');
    bus_idle(10);  // an adapter sends when its firmware runs
    EXPECT_EQ(line.output, "hello !");

    caller_sends("ok");
    // Up to ten idle steps, ending at the first byte seen. If none arrives the loop still ends,
    // and the peek below fails the test.
    for (int i = 0; i < 10 && port_rx_empty(); ++i)
        bus_idle(10);
    // Peeking leaves the byte in place, so the 'o' is read again by the next call.
    EXPECT_EQ(port_peek_input(), 'o');
    EXPECT_EQ(port_get_byte(), 'o');
    EXPECT_EQ(port_get_byte(), 'k');
    EXPECT_EQ(port_get_byte(), -1);

    caller_sends("typed ahead");
    for (int i = 0; i < 10 && port_rx_empty(); ++i)
        bus_idle(10);
    port_purge_input();
    bus_idle(10);  // an adapter takes the purge as a command
    EXPECT_TRUE(port_rx_empty());

    line.carrier_up = false;
    EXPECT_EQ(run_to_exit([] { port_send_byte('x'); }), exit_status_of(RunOutcome::carrier_lost));
    // The 'x' sent after the carrier dropped must not reach the line.
    EXPECT_EQ(line.sent(), "hello !");
}

// Only the IFACE_DIGIBOARD case gives a segment, an I/O port and a channel; the others carry zeros
// there.
INSTANTIATE_TEST_SUITE_P(Interfaces, PortInterfaceTest,
                         ::testing::Values(InterfaceCase{IFACE_STANDARD, 0, 0, 0},
                                           InterfaceCase{IFACE_DIGIBOARD, 0xD000, 0x324, 1},
                                           InterfaceCase{IFACE_INT14, 0, 0, 0},
                                           InterfaceCase{IFACE_FOSSIL, 0, 0, 0}));

}  // namespace
}  // namespace quill
