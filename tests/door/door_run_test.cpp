#include "door/door_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/console/cell_screen.h"
#include "host/console/console_state.h"
#include "host/console/console_stream.h"
#include "host/console/local_keyboard.h"
#include "host/line/host_line.h"
#include "host/line/line_state.h"
#include "host/os/clock.h"
#include "host/os/idle.h"
#include "host/os/os_state.h"
#include "host/os/process_exit.h"
#include "model/port_settings.h"
#include "pc/interface_models.h"
#include "pc/pc_machine.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

// A caller's line whose descriptor always has input waiting: while any model
// watches it, no idle wait sleeps.
struct ReadyLine : MemoryLine {
    int fds[2] = {-1, -1};
    ReadyLine() {
        if (::pipe(fds) == 0) (void)!::write(fds[1], "x", 1);
    }
    ~ReadyLine() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int poll_fd() override { return fds[0]; }
};

long waited_ms(int max_ms) {
    auto start = std::chrono::steady_clock::now();
    idle_wait(max_ms);
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
}

// The next run's PC is a machine just switched on, and nothing the host
// calls (flush and wake hooks) or watches (descriptors) still leads to the
// last run's models, whose line is gone by then.
TEST(DoorRunTest, NextRunLeavesNothingOfTheLastPcInTheHost) {
    set_idle_backend(nullptr);  // the real poll() wait
    for (int iface : {IFACE_STANDARD, IFACE_DIGIBOARD, IFACE_INT14, IFACE_FOSSIL}) {
        SCOPED_TRACE(iface);
        begin_door_run();
        auto line = std::make_unique<ReadyLine>();
        ASSERT_GE(line->poll_fd(), 0);
        set_host_line(line.get());
        PortSettings settings;
        settings.com_interface = iface;
        settings.digiboard_address = 0xD000;
        settings.digiboard_io_port = 0x0324;
        settings.digiboard_channel = 1;
        ASSERT_TRUE(install_serial_hardware(settings));
        EXPECT_LT(waited_ms(2000), 1000);  // the models watch the line

        begin_door_run();
        set_host_line(nullptr);
        line.reset();
        EXPECT_EQ(installed_uart(), nullptr);
        EXPECT_EQ(installed_pic(), nullptr);
        EXPECT_EQ(installed_digiboard(), nullptr);
        EXPECT_EQ(installed_ebios(), nullptr);
        EXPECT_EQ(installed_fossil(), nullptr);
        run_flush_hooks();
        EXPECT_GE(waited_ms(150), 140);
    }
    begin_door_run();
}

// A line the PC opened itself (QUILL_LINE) goes with the run's PC, and the
// host is not left pointing at it.
TEST(DoorRunTest, LineThePcOpenedLeavesTheHostWithIt) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::setenv("QUILL_LINE", ("fd:" + std::to_string(fds[0])).c_str(), 1);
    begin_door_run();
    set_host_line(nullptr);
    PortSettings port;
    port.line_setting = door_run().settings.line;
    ASSERT_TRUE(install_serial_hardware(port)) << serial_hardware_error();
    ASSERT_NE(host_line(), nullptr);
    begin_door_run();
    EXPECT_EQ(host_line(), nullptr);
    ::unsetenv("QUILL_LINE");
    ::close(fds[0]);
    ::close(fds[1]);
}

int old_hooks_run = 0;

// A run begun afresh starts the host layer as the process starts it: nothing
// the last run chose or registered reaches the new one, and the old run
// going does not unbind the new.
TEST(DoorRunTest, ABegunRunStartsTheHostAfresh) {
    TestClock test_clock;
    MemoryLine line;
    testing::ScriptedKeyboard keyboard;
    begin_door_run();
    set_clock(&test_clock);
    set_host_line(&line);
    set_local_keyboard(&keyboard);
    cell_screen().cells[3][4] = make_cell('X', 0x1F);
    old_hooks_run = 0;
    add_flush_hook([] { ++old_hooks_run; });
    add_wake_hook([] { ++old_hooks_run; });
    add_restore_hook([] { ++old_hooks_run; });

    DoorRun& fresh = begin_door_run();
    EXPECT_EQ(&os_state(), &fresh.os);
    EXPECT_EQ(&line_state(), &fresh.line);
    EXPECT_EQ(&console_state(), &fresh.console);
    EXPECT_NE(&clock(), &test_clock);
    EXPECT_EQ(host_line(), nullptr);
    EXPECT_EQ(local_keyboard(), nullptr);
    EXPECT_EQ(cell_screen().cells[3][4], BLANK_CELL);
    idle_sleep(0);
    run_restore_hooks();
    EXPECT_EQ(old_hooks_run, 0);
}

// A door test's wait is the real one but for the sleep: a source whose
// descriptor is ready hears of it at once, the wake hooks and the due
// timers run, and only a wait that nothing ends moves the test clock on.
class TestWaitTest : public testing::DoorFixture {};

int wake_hook_runs = 0;
void count_wake() {
    ++wake_hook_runs;
}

TEST_F(TestWaitTest, OnlyThePollIsReplaced) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    struct Source : WaitSource {
        int fd = -1;
        short heard = 0;
        int wait_fd() override { return fd; }
        void ready(short revents) override { heard = revents; }
    } source;
    source.fd = fds[0];
    add_wait_source(&source);
    wake_hook_runs = 0;
    add_wake_hook(count_wake);
    bool timer_ran = false;
    add_timer(
        clock_.mono + 500, [&] { timer_ran = true; }, TimerWaits::every_wait);

    // Nothing ready: the wait sleeps until the timer, which then runs.
    const int64_t before = clock_.mono;
    idle_wait(1000);
    EXPECT_EQ(clock_.mono - before, 500);
    EXPECT_TRUE(timer_ran);
    EXPECT_EQ(source.heard, 0);
    EXPECT_EQ(wake_hook_runs, 1);

    // The caller's byte ends the next wait at once and reaches its source.
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    idle_wait(1000);
    EXPECT_EQ(clock_.mono - before, 500);
    EXPECT_TRUE(source.heard & POLLIN);
    EXPECT_EQ(wake_hook_runs, 2);

    remove_wait_source(&source);
    ::close(fds[0]);
    ::close(fds[1]);
}

// The environment is read as the run begins, and only then: a change later
// reaches the next run, and the console has the run's own two settings.
TEST(DoorRunTest, TheEnvironmentIsReadAsTheRunBegins) {
    ::setenv("QUILL_CONSOLE", "stdio", 1);
    ::setenv("QUILL_NODE", "6", 1);
    begin_door_run();
    ::setenv("QUILL_NODE", "9", 1);
    ::unsetenv("QUILL_CONSOLE");
    EXPECT_EQ(door_run().settings.node, "6");
    EXPECT_EQ(door_run().settings.console, "stdio");
    EXPECT_EQ(console_state().console_setting, "stdio");
    bool stdio = false;
    EXPECT_TRUE(console_setting_asks_stdio(stdio, nullptr));
    EXPECT_TRUE(stdio);
    begin_door_run();
    ::unsetenv("QUILL_NODE");
    EXPECT_EQ(door_run().settings.node, "9");
    EXPECT_EQ(console_state().console_setting, "");
    begin_door_run();
}

}  // namespace
}  // namespace quill
