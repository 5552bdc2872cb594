// The time limit, inactivity and carrier watches, and the ways out of the door.
#pragma once

#include <cstdint>
#include <string>

#include "model/run_ending.h"
#include "model/run_outcome.h"

namespace quill {

enum TimeWarning : uint8_t { WARNING_UNARMED = 0, WARNING_ARMED = 1, WARNING_GIVEN = 2 };

// Seconds of the monotonic clock (watch_seconds): a sysop's date or an NTP
// step moves neither the caller's minutes nor the moments of the watches.
// Every rule compares differences of two times, never the times.
struct TimeWatch {
    int64_t door_start_time = 0;
    int64_t last_activity = 0;
    int16_t time_adjustment = 0;
    int16_t minutes_left = 0;
    uint8_t time_warning = WARNING_UNARMED;
    int64_t chat_started_at = 0;
    // The idle wait's timers for the next moment of the time limit (or its
    // warning) and of the inactivity exit; 0: none set.
    int limit_timer = 0;
    int inactivity_timer = 0;
    // Set while the run's end says goodbye: the lines it writes run the
    // end-of-line hook, which must not start another way out.
    bool leaving = false;
};

// Whole seconds of the monotonic clock, the time base of every watch here
// and of the status clock's minute; wall time is only for what is shown.
int64_t watch_seconds();
// The caller's minutes left now (sysop's adjustments included).
int16_t minutes_left_now();
// Sets the time limit's timer once the caller's minutes are known: it runs
// check_time_left at its next moment (the warning or the end) and is set
// again whenever the minutes change; a chat and the way out hold it. The
// inactivity timer, set by mark_activity, runs check_inactivity in the
// 241st second without a key (not in a chat).
void arm_time_limit();
void check_time_left();
void check_inactivity();
void mark_activity();
// The sysop's extra (or withdrawn) minutes, kept within 16 bits.
void adjust_time_left(int minutes);
// Notes the time a chat starts; when it ends, gives the caller those minutes back.
enum ChatMoment : bool { CHAT_ENDS = false, CHAT_STARTS = true };
void credit_chat_time(ChatMoment moment);
// The run's end begins (the time watch's own notices, or end_run's goodbye):
// the leaving flag is set, and from now on nothing waits for the caller's
// line longer than the end's ten seconds.
void begin_leaving();
// A pause of the end on the caller's line (so that what was said leaves a
// modem): ticks of the clock, cut short by the end's deadline.
void pause_on_line(uint16_t ticks);
// A way out from deep inside a wait or the opening unwinds to the run's end
// (app/run_end.h) with how the run ended; that end closes the door.
struct LeavingDoor {
    RunEnd end;
};
// Time, inactivity, the sysop's F8, a port that will not open: the run ends
// with the goodbye ("Returning to ..."). `what` is the run's end line's words.
[[noreturn]] void leave_door(RunOutcome outcome, std::string what = {});
// A start-up refused while the door opens: nothing for the caller, only what
// the process took put back.
[[noreturn]] void refuse_start(std::string what = {});
// "Lost Carrier!" on the local screen alone, then the way out without a word
// to the line.
[[noreturn]] void lost_carrier();

}  // namespace quill
