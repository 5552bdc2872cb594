#include "door/time_watch.h"

#include <cstdio>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "drivers/driver_state.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "host/clock.h"
#include "host/process_exit.h"
#include "host/tick_wait.h"
#include "model/door_session.h"

namespace quill {

namespace {

int64_t now_seconds() {
    return clock().wall_time();
}

[[noreturn]] void finish(int16_t exit_code) {
    door_run().time_watch.leaving = false;
    end_process(exit_code);
}

int16_t clamp_minutes(int64_t minutes) {
    if (minutes > INT16_MAX) return INT16_MAX;
    if (minutes < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(minutes);
}

}  // namespace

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
        leave_door(0);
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
        show_text("\r\n\r\nNo Response In 4 Minutes!", true, true);
        put_ansi(SGR_BRIGHT_YELLOW);
        wait_ticks(18);
        leave_door(0);
    }
    check_time_left();
}

void mark_activity() {
    door_run().time_watch.last_activity = now_seconds();
}

void credit_chat_time(bool starting) {
    if (starting) {
        door_run().time_watch.chat_started_at = now_seconds();
        return;
    }
    int64_t minutes = (now_seconds() - door_run().time_watch.chat_started_at) / 60;
    door_run().time_watch.time_adjustment =
        clamp_minutes(door_run().time_watch.time_adjustment + minutes);
    check_time_left();
}

void leave_door(int16_t exit_code) {
    door_run().time_watch.leaving = true;
    if (exit_code != EXIT_LOST_CARRIER) {
        put_ansi(SGR_BRIGHT_YELLOW);
        new_lines(2);
        char goodbye[128];
        std::snprintf(goodbye, sizeof goodbye, "Returning to %s.\r\n",
                      door_run().session.bbs_name.c_str());
        show_text(goodbye, false, true);
        if (!door_run().session.local_mode) wait_ticks(36);
    }
    restore_break_keys();
    if (!door_run().session.local_mode) close_comm_port();
    clear_local_screen();
    finish(exit_code);
}

void leave_door_quietly(int16_t exit_code) {
    door_run().time_watch.leaving = true;
    if (exit_code != EXIT_LOST_CARRIER) {
        put_ansi(SGR_BRIGHT_YELLOW);
        if (!door_run().session.local_mode) wait_ticks(36);
    }
    restore_break_keys();
    // Only a standard UART is closed here; a FOSSIL driver stays initialised
    // for the BBS, and the other interfaces are left as they are anyway.
    if (!door_run().session.local_mode && door_run().session.com_interface == IFACE_STANDARD)
        close_comm_port();
    clear_local_screen();
    finish(exit_code);
}

void lost_carrier() {
    driver_state().console.attribute = static_cast<uint16_t>(door_run().session.default_colour);
    local_write_text("\r\n\r\nLost Carrier!\r\n");
    leave_door(EXIT_LOST_CARRIER);
}

}  // namespace quill
