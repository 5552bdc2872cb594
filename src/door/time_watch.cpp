#include "door/time_watch.h"

#include <algorithm>
#include <utility>

#include "door/door_run.h"
#include "door/terminal_output.h"
#include "drivers/local_console.h"
#include "host/line/host_line.h"
#include "host/os/clock.h"
#include "host/os/idle.h"
#include "host/os/tick_wait.h"
#include "model/door_session.h"

namespace quill {

namespace {

int64_t now_seconds() {
    return watch_seconds();
}

int16_t clamp_minutes(int64_t minutes) {
    if (minutes > INT16_MAX) return INT16_MAX;
    if (minutes < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(minutes);
}

// What check_time_left does at its moment: the warning or the end.
void check_minutes() {
    if (!door_run().session.local_mode && door_run().time_watch.time_warning == WARNING_UNARMED) {
        door_run().time_watch.time_warning = WARNING_ARMED;
    }
    door_run().time_watch.minutes_left = minutes_left_now();
    if (door_run().time_watch.minutes_left <= 0) {
        begin_leaving();
        put_ansi(SGR_BRIGHT_RED);
        put_text("\r\n\r\nYour Time Has Expired!\r\n");
        put_ansi(SGR_BRIGHT_YELLOW);
        leave_door(RunOutcome::returned_to_bbs, "the caller's time expired");
    }
    if (door_run().time_watch.minutes_left <= 5 &&
        door_run().time_watch.time_warning == WARNING_ARMED) {
        door_run().time_watch.time_warning = WARNING_GIVEN;
        // The end's moment first: a line that stalls on the warning must not
        // hold the limit back.
        arm_time_limit();
        put_text("\r\nYou Have Less Than 5 Minutes Left!\r\n\r\n");
    }
}

void inactivity_due() {
    door_run().time_watch.inactivity_timer = 0;
    // A chat has no inactivity moment: its end counts as activity.
    if (door_run().sysop.in_chat) return;
    check_inactivity();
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

void arm_time_limit() {
    // The next moment check_time_left acts: the end, or the five-minute
    // warning while it is still to come.
    TimeWatch& watch = door_run().time_watch;
    cancel_timer(watch.limit_timer);
    watch.limit_timer = 0;
    if (watch.leaving || door_run().sysop.in_chat) return;
    // minutes_left falls by one each whole minute since the door opened, so
    // it reaches n at door_start_time + 60 * (entry + adjustment - n).
    const int64_t budget =
        static_cast<int64_t>(door_run().session.entry_minutes) + watch.time_adjustment;
    int64_t due = watch.door_start_time + 60 * budget;
    if (!door_run().session.local_mode && watch.time_warning != WARNING_GIVEN)
        due = std::min(due, watch.door_start_time + 60 * (budget - 5));
    watch.limit_timer = add_timer(due * 1000, check_time_left);
}

void check_time_left() {
    // The clock does not run out while the sysop chats with the caller.
    if (door_run().sysop.in_chat || door_run().time_watch.leaving) return;
    check_minutes();
    arm_time_limit();
}

void check_inactivity() {
    if (door_run().time_watch.leaving) return;
    int64_t now = now_seconds();
    // 240 seconds still count as an answer in time; the 241st does not.
    if (now - door_run().time_watch.last_activity > 240) {
        begin_leaving();
        put_ansi(SGR_BRIGHT_RED);
        show_text("\r\n\r\nNo Response In 4 Minutes!", RING_BELL, END_LINE);
        put_ansi(SGR_BRIGHT_YELLOW);
        pause_on_line(18);
        leave_door(RunOutcome::returned_to_bbs, "no key from the caller for 4 minutes");
    }
    check_time_left();
}

void mark_activity() {
    TimeWatch& watch = door_run().time_watch;
    watch.last_activity = now_seconds();
    // 240 seconds still count as an answer in time; the 241st does not.
    rearm_timer(&watch.inactivity_timer, (watch.last_activity + 241) * 1000, inactivity_due);
}

void adjust_time_left(int minutes) {
    door_run().time_watch.time_adjustment =
        clamp_minutes(static_cast<int64_t>(door_run().time_watch.time_adjustment) + minutes);
    arm_time_limit();
}

void credit_chat_time(ChatMoment moment) {
    if (moment == CHAT_STARTS) {
        TimeWatch& watch = door_run().time_watch;
        watch.chat_started_at = now_seconds();
        // Both watches rest until the chat ends (which marks activity).
        arm_time_limit();
        cancel_timer(watch.inactivity_timer);
        watch.inactivity_timer = 0;
        return;
    }
    int64_t minutes = (now_seconds() - door_run().time_watch.chat_started_at) / 60;
    door_run().time_watch.time_adjustment =
        clamp_minutes(door_run().time_watch.time_adjustment + minutes);
    check_time_left();
}

void begin_leaving() {
    door_run().time_watch.leaving = true;
    limit_line_waits(clock().monotonic_ms() + END_DRAIN_MS);
}

void pause_on_line(uint16_t ticks) {
    const int asked_ms = ticks * 10000 / 182 + 1;
    const int allowed_ms = line_wait_allowed(asked_ms);
    if (allowed_ms < asked_ms) ticks = static_cast<uint16_t>(allowed_ms * 182 / 10000);
    if (ticks > 0) wait_ticks(ticks);
}

void leave_door(RunOutcome outcome, std::string what) {
    throw LeavingDoor{RunEnd{outcome, Closing::goodbye, {}, {}, std::move(what)}};
}

void refuse_start(std::string what) {
    throw LeavingDoor{
        RunEnd{RunOutcome::start_up_failed, Closing::unopened, {}, {}, std::move(what)}};
}

void lost_carrier() {
    set_local_attribute(static_cast<uint16_t>(door_run().session.default_colour));
    local_write_text("\r\n\r\nLost Carrier!\r\n");
    // The goodbye stays unsaid: there is nobody on the line to read it.
    HostLine* line = host_line();
    const bool stalled = line != nullptr && line->stalled_out();
    leave_door(RunOutcome::carrier_lost,
               door_run().session.local_mode ? "ended by a hang-up or termination signal"
               : stalled ? "the caller's line took no output for 4 minutes (carrier lost)"
                         : "the caller hung up (carrier lost)");
}

}  // namespace quill
