#include "door/time_watch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "host/os/idle.h"
#include "host/os/process_exit.h"
#include "model/door_session.h"
#include "pc/video_bios.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

using testing::NO_EXIT;
using testing::run_to_exit;

const std::string WARNING = "\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n";
const std::string EXPIRED = "\x1b[0;1;31m\r\n\r\nYour Time Has Expired!\r\n\x1b[0;1;33m";
const std::string GOODBYE = "\x1b[0;1;33m\r\n\r\nReturning to Test BBS.\r\n\r\n";

std::string screen_text() {
    std::string text;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            text.push_back(static_cast<char>(cell_char(video_load(row, col))));
        }
        text.push_back('\n');
    }
    return text;
}

class TimeWatchTest : public testing::DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        door_run().session.bbs_name = "Test BBS";
    }
    void enter_with(int minutes) {
        door_run().session.entry_minutes = static_cast<int16_t>(minutes);
        door_run().time_watch.door_start_time = watch_seconds();
        arm_time_limit();
        mark_activity();
    }
};

TEST_F(TimeWatchTest, FiveMinutesLeftWarnsOnTheFirstPoll) {
    remote_session(true);
    enter_with(5);
    check_time_left();
    EXPECT_EQ(caller_received(), WARNING);
    EXPECT_EQ(door_run().time_watch.time_warning, WARNING_GIVEN);
    check_time_left();
    EXPECT_EQ(caller_received(), WARNING);  // once per run
}

TEST_F(TimeWatchTest, SixMinutesLeftWarnsOnceTheFirstMinuteHasPassed) {
    remote_session(true);
    enter_with(6);
    check_time_left();
    EXPECT_EQ(door_run().time_watch.minutes_left, 6);
    EXPECT_EQ(door_run().time_watch.time_warning, WARNING_ARMED);
    clock_.advance_seconds(59);
    check_time_left();
    EXPECT_EQ(caller_received(), "");
    clock_.advance_seconds(1);
    check_time_left();
    EXPECT_EQ(door_run().time_watch.minutes_left, 5);
    EXPECT_EQ(caller_received(), WARNING);
    // More minutes from the sysop do not bring the warning back.
    door_run().time_watch.time_adjustment = 10;
    check_time_left();
    door_run().time_watch.time_adjustment = 0;
    check_time_left();
    EXPECT_EQ(caller_received(), WARNING);
}

TEST_F(TimeWatchTest, ZeroMinutesEndsTheRunOnTheFirstPoll) {
    remote_session(true);
    enter_with(0);
    int64_t before = clock_.monotonic_ms();
    EXPECT_EQ(run_to_exit([] { wait_for_key(); }), 0);
    EXPECT_EQ(caller_received(), EXPIRED + GOODBYE);
    // The goodbye waits about two seconds so the modem gets it out.
    EXPECT_GE(clock_.monotonic_ms() - before, 1900);
}

TEST_F(TimeWatchTest, LocalModeNeverWarnsButTheLimitHolds) {
    local_session();
    enter_with(3);
    int64_t before = clock_.monotonic_ms();
    check_time_left();
    clock_.advance_seconds(60);
    check_time_left();
    EXPECT_EQ(door_run().time_watch.minutes_left, 2);
    EXPECT_EQ(door_run().time_watch.time_warning, WARNING_UNARMED);
    EXPECT_EQ(screen_text().find("Less Than 5"), std::string::npos);
    clock_.advance_seconds(2 * 60);
    EXPECT_EQ(run_to_exit([] { check_time_left(); }), 0);
    // No pause without a caller, and nothing sent.
    EXPECT_EQ(clock_.monotonic_ms() - before, 3 * 60 * 1000);
    EXPECT_EQ(caller_received(), "");
}

TEST_F(TimeWatchTest, NoTimeCheckDuringChat) {
    remote_session(true);
    enter_with(0);
    door_run().sysop.in_chat = true;
    EXPECT_EQ(run_to_exit([] { check_time_left(); }), NO_EXIT);
    EXPECT_EQ(caller_received(), "");
}

TEST_F(TimeWatchTest, InactivityEndsTheRunInThe241stSecond) {
    remote_session(true);
    enter_with(60);
    clock_.advance_seconds(240);
    EXPECT_EQ(run_to_exit([] { check_inactivity(); }), NO_EXIT);
    clock_.advance_seconds(1);
    int64_t before = clock_.monotonic_ms();
    EXPECT_EQ(run_to_exit([] { check_inactivity(); }), 0);
    // Red text, the line break, then the bell; then the goodbye.
    EXPECT_EQ(caller_received(),
              "\x1b[0;1;31m\r\n\r\nNo Response In 4 Minutes!\r\n\x07\x1b[0;1;33m" + GOODBYE);
    // One second for the message, two for the goodbye.
    EXPECT_GE(clock_.monotonic_ms() - before, 2800);
}

// A run that spans 03:14:08 UTC on 19 January 2038, where 32-bit seconds
// overflow: every watch still counts the seconds that passed.
TEST_F(TimeWatchTest, WatchesCountAcrossTheEndOf32BitSeconds) {
    clock_.wall = (int64_t{1} << 31) - 90;  // 90 seconds before the overflow
    remote_session(true);
    enter_with(10);
    credit_chat_time(CHAT_STARTS);
    clock_.advance_seconds(150);  // a minute past it
    EXPECT_GT(clock_.wall_time(), INT32_MAX);
    credit_chat_time(CHAT_ENDS);
    EXPECT_EQ(door_run().time_watch.time_adjustment, 2);  // two whole minutes of chat
    EXPECT_EQ(run_to_exit([] { check_inactivity(); }), NO_EXIT);
    EXPECT_EQ(door_run().time_watch.minutes_left, 10);  // 10 - 2 + 2
    clock_.advance_seconds(240 - 150);
    EXPECT_EQ(run_to_exit([] { check_inactivity(); }), NO_EXIT);
    EXPECT_EQ(caller_received(), "");
    clock_.advance_seconds(1);
    EXPECT_EQ(run_to_exit([] { check_inactivity(); }), 0);
    EXPECT_NE(caller_received().find("No Response In 4 Minutes!"), std::string::npos);
}

// The sysop sets the date three hours on (or an NTP step sets it back)
// mid-run: the minutes left, the warning, the end, the inactivity moment and
// the status clock's minute all keep to the time that really passed.
TEST_F(TimeWatchTest, AWallClockStepMovesNoWatch) {
    constexpr int64_t THREE_HOURS = 3 * 60 * 60;
    for (int64_t step : {THREE_HOURS, -THREE_HOURS}) {
        SCOPED_TRACE(step);
        testing::reset_door_state(clock_, idle, line);
        clear_received();
        door_run().session.bbs_name = "Test BBS";
        remote_session(true);
        attach_keyboard();
        enter_with(10);
        draw_status_line(STATUS_MAIN);
        get_key();  // arms the warning, starts the status clock
        clock_.advance_seconds(100);
        const int64_t due = ms_until_timer(TimerWaits::key_waits);
        clock_.wall += step;
        EXPECT_EQ(minutes_left_now(), 9);
        EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), due);
        EXPECT_EQ(run_to_exit([] { check_inactivity(); }), NO_EXIT);
        EXPECT_EQ(caller_received(), "");
        // The warning in the 300th second of the run, not before.
        clock_.advance_seconds(199);
        mark_activity();
        EXPECT_EQ(run_to_exit([] { check_inactivity(); }), NO_EXIT);
        EXPECT_EQ(caller_received(), "");
        clock_.advance_seconds(1);
        EXPECT_EQ(run_to_exit([] { check_inactivity(); }), NO_EXIT);
        EXPECT_EQ(caller_received(), WARNING);
        // Back to the right time: the end in the 600th second all the same.
        clock_.wall -= step;
        clock_.advance_seconds(200);
        mark_activity();
        clock_.advance_seconds(99);
        EXPECT_EQ(minutes_left_now(), 1);
        EXPECT_EQ(run_to_exit([] { check_inactivity(); }), NO_EXIT);
        clock_.advance_seconds(1);
        EXPECT_EQ(run_to_exit([] { check_inactivity(); }), 0);
        EXPECT_EQ(caller_received(), WARNING + EXPIRED + GOODBYE);
    }
}

TEST_F(TimeWatchTest, InactivityWatchRunsInLocalMode) {
    local_session();
    enter_with(60);
    // The local screen as it stands during the one-second pause, before the
    // way out clears it.
    struct Snapshot : IdleBackend {
        testing::TestIdle* inner;
        std::string screen;
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            screen = screen_text();
            return ready;
        }
    } snapshot;
    snapshot.inner = &idle;
    set_idle_backend(&snapshot);
    clock_.advance_seconds(241);
    int status = run_to_exit([] { check_inactivity(); });
    set_idle_backend(&idle);
    EXPECT_EQ(status, 0);
    EXPECT_NE(snapshot.screen.find("No Response In 4 Minutes!"), std::string::npos);
    EXPECT_EQ(caller_received(), "");
}

TEST_F(TimeWatchTest, ChatCreditsWholeMinutes) {
    remote_session(true);
    enter_with(30);
    struct Case {
        int seconds;
        int credited;
    };
    for (Case c : {Case{59, 0}, Case{3 * 60 + 50, 3}, Case{60, 1}}) {
        SCOPED_TRACE(c.seconds);
        door_run().time_watch.time_adjustment = 0;
        credit_chat_time(CHAT_STARTS);
        clock_.advance_seconds(c.seconds);
        credit_chat_time(CHAT_ENDS);
        EXPECT_EQ(door_run().time_watch.time_adjustment, c.credited);
    }
}

TEST_F(TimeWatchTest, ChatCreditChecksTheLimitAtOnce) {
    remote_session(true);
    enter_with(2);
    door_run().sysop.in_chat = true;
    credit_chat_time(CHAT_STARTS);
    clock_.advance_seconds(5 * 60);
    EXPECT_EQ(run_to_exit([] { check_time_left(); }), NO_EXIT);
    door_run().sysop.in_chat = false;
    // Five minutes of chat come back: 2 - 5 + 5 leaves 2 minutes.
    EXPECT_EQ(run_to_exit([] { credit_chat_time(CHAT_ENDS); }), NO_EXIT);
    EXPECT_EQ(door_run().time_watch.minutes_left, 2);
}

TEST_F(TimeWatchTest, LostCarrierWritesOnlyLocallyAndEndsWith157) {
    remote_session(true);
    enter_with(60);
    line.carrier_up = false;
    int64_t before = clock_.monotonic_ms();
    int status = run_to_exit([] { lost_carrier(); });
    EXPECT_EQ(status, exit_status_of(RunOutcome::carrier_lost));
    EXPECT_EQ(exit_status_byte(status), 157);
    EXPECT_EQ(caller_received(), "");
    EXPECT_EQ(clock_.monotonic_ms(), before);
}

TEST_F(TimeWatchTest, SendingWithoutCarrierEndsAsLostCarrier) {
    remote_session(true);
    enter_with(60);
    line.carrier_up = false;
    EXPECT_EQ(run_to_exit([] { leave_door(RunOutcome::returned_to_bbs); }),
              exit_status_of(RunOutcome::carrier_lost));
    EXPECT_EQ(caller_received(), "");
}

TEST_F(TimeWatchTest, LeaveDoorLocallyHasNoPause) {
    local_session();
    int64_t before = clock_.monotonic_ms();
    EXPECT_EQ(run_to_exit([] { leave_door(RunOutcome::draft_not_recorded); }), 2);
    EXPECT_EQ(clock_.monotonic_ms(), before);
    EXPECT_EQ(caller_received(), "");
    // The local screen is cleared on the way out.
    EXPECT_EQ(screen_text().find("Returning"), std::string::npos);
}

TEST_F(TimeWatchTest, WaysOutPutBackTheInterruptKey) {
    struct sigaction before {};
    sigaction(SIGINT, nullptr, &before);
    local_session();
    ignore_break_keys();
    struct sigaction during {};
    sigaction(SIGINT, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    EXPECT_EQ(run_to_exit([] { leave_door(RunOutcome::returned_to_bbs); }), 0);
    struct sigaction after {};
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(TimeWatchTest, ExpiryDuringNonStopOutputLeavesOnce) {
    // With page length 0 every line runs the time check: the goodbye's own
    // lines must not start the way out again.
    remote_session(true);
    door_run().session.page_length = 0;
    enter_with(0);
    EXPECT_EQ(run_to_exit([] { check_time_left(); }), 0);
    EXPECT_EQ(caller_received(), EXPIRED + GOODBYE);
}

}  // namespace
}  // namespace quill
