#include "door/time_watch.h"

#include <algorithm>
#include <cstdio>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "host/clock.h"
#include "host/host_line.h"
#include "host/process_exit.h"
#include "host/tick_wait.h"
#include "model/door_session.h"

namespace quill {

namespace {

int64_t now_seconds() {
    return watch_seconds();
}

// The longest leave_door_quietly waits for the line to take the closing
// screen: the 36 ticks it used to pause.
constexpr int QUIET_DRAIN_MS = 36 * 10000 / 182;

// The end of either way of closing: the door has nothing more to say.
void closed() {
    door_run().time_watch.leaving = false;
    close_process();
}

int16_t clamp_minutes(int64_t minutes) {
    if (minutes > INT16_MAX) return INT16_MAX;
    if (minutes < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(minutes);
}

}  // namespace

int64_t watch_seconds() {
    // Floor, so that a second's moment in milliseconds is second * 1000.
    const int64_t ms = clock().monotonic_ms();
    return ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
}

int16_t minutes_left_now() {
    // Division truncates toward zero: the first 59 seconds count no minute.
    int64_t left = (door_run().time_watch.door_start_time - now_seconds()) / 60 +
                   door_run().time_watch.time_adjustment + door_run().session.entry_minutes;
    return clamp_minutes(left);
}

void check_time_left() {
    // The clock does not run out while the sysop chats with the caller.
    if (door_run().sysop.in_chat || door_run().time_watch.leaving) return;
    if (!door_run().session.local_mode && door_run().time_watch.time_warning == WARNING_UNARMED) {
        door_run().time_watch.time_warning = WARNING_ARMED;
    }
    door_run().time_watch.minutes_left = minutes_left_now();
    if (door_run().time_watch.minutes_left <= 0) {
        put_ansi(SGR_BRIGHT_RED);
        put_text("\r\n\r\nYour Time Has Expired!\r\n");
        put_ansi(SGR_BRIGHT_YELLOW);
        leave_door(RunOutcome::returned_to_bbs);
    }
    if (door_run().time_watch.minutes_left <= 5 &&
        door_run().time_watch.time_warning == WARNING_ARMED) {
        door_run().time_watch.time_warning = WARNING_GIVEN;
        put_text("\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n");
    }
}

void check_inactivity() {
    if (door_run().time_watch.leaving) return;
    int64_t now = now_seconds();
    // 240 seconds still count as an answer in time; the 241st does not.
    if (now - door_run().time_watch.last_activity > 240) {
        put_ansi(SGR_BRIGHT_RED);
        show_text("\r\n\r\nNo Response In 4 Minutes!", RING_BELL, END_LINE);
        put_ansi(SGR_BRIGHT_YELLOW);
        wait_ticks(18);
        leave_door(RunOutcome::returned_to_bbs);
    }
    check_time_left();
}

void mark_activity() {
    door_run().time_watch.last_activity = now_seconds();
}

int64_t ms_until_watch_acts() {
    const TimeWatch& watch = door_run().time_watch;
    if (watch.leaving) return -1;
    const int64_t now_ms = clock().monotonic_ms();
    int64_t soonest = -1;
    // A check acts once watch_seconds() reaches second; one that is due
    // already is due now.
    auto consider = [&](int64_t second) {
        const int64_t ms = std::max<int64_t>(0, second * 1000 - now_ms);
        soonest = soonest < 0 ? ms : std::min(soonest, ms);
    };
    consider(static_cast<int64_t>(watch.last_activity) + 241);
    if (door_run().sysop.in_chat) return soonest;  // the time limit rests during a chat
    // minutes_left falls by one each whole minute since the door opened, so
    // it reaches n at door_start_time + 60 * (entry + adjustment - n).
    const int64_t budget =
        static_cast<int64_t>(door_run().session.entry_minutes) + watch.time_adjustment;
    const int64_t start = watch.door_start_time;
    consider(start + 60 * budget);
    if (!door_run().session.local_mode && watch.time_warning != WARNING_GIVEN)
        consider(start + 60 * (budget - 5));
    return soonest;
}

void adjust_time_left(int minutes) {
    door_run().time_watch.time_adjustment =
        clamp_minutes(static_cast<int64_t>(door_run().time_watch.time_adjustment) + minutes);
}

void credit_chat_time(ChatMoment moment) {
    if (moment == CHAT_STARTS) {
        door_run().time_watch.chat_started_at = now_seconds();
        return;
    }
    int64_t minutes = (now_seconds() - door_run().time_watch.chat_started_at) / 60;
    door_run().time_watch.time_adjustment =
        clamp_minutes(door_run().time_watch.time_adjustment + minutes);
    check_time_left();
}

void close_door(RunOutcome outcome) {
    door_run().time_watch.leaving = true;
    if (outcome != RunOutcome::carrier_lost) {
        put_ansi(SGR_BRIGHT_YELLOW);
        new_lines(2);
        char goodbye[128];
        std::snprintf(goodbye, sizeof goodbye, "Returning to %s.\r\n",
                      door_run().session.bbs_name.c_str());
        show_text(goodbye, NO_BELL, END_LINE);
        if (!door_run().session.local_mode) wait_ticks(36);
    }
    restore_break_keys();
    if (!door_run().session.local_mode) close_comm_port();
    clear_local_screen();
    closed();
}

void leave_door(RunOutcome outcome) {
    close_door(outcome);
    throw DoorExit{outcome};
}

void close_door_quietly(RunOutcome outcome) {
    door_run().time_watch.leaving = true;
    if (outcome != RunOutcome::carrier_lost) {
        put_ansi(SGR_BRIGHT_YELLOW);
        // The caller has the closing screen already: wait only until the line
        // has taken it all (at most the two seconds of a modem's pause). A
        // modem may still hold it in its own buffer, so it keeps the pause.
        if (!door_run().session.local_mode) {
            drain_host_line(QUIET_DRAIN_MS);
            if (host_line() != nullptr && host_line()->is_modem()) wait_ticks(36);
        }
    }
    restore_break_keys();
    // Only a standard UART is closed here; a FOSSIL driver stays initialised
    // for the BBS, and the other interfaces are left as they are anyway.
    if (!door_run().session.local_mode && door_run().session.com_interface == IFACE_STANDARD)
        close_comm_port();
    clear_local_screen();
    closed();
}

void lost_carrier() {
    set_local_attribute(static_cast<uint16_t>(door_run().session.default_colour));
    local_write_text("\r\n\r\nLost Carrier!\r\n");
    leave_door(RunOutcome::carrier_lost);
}

}  // namespace quill
