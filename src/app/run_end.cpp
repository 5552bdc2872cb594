#include "app/run_end.h"

#include <cstdio>
#include <string>
#include <utility>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "host/console/console_stream.h"
#include "host/line/host_line.h"
#include "host/os/process_exit.h"
#include "model/door_session.h"
#include "screen/screen_file.h"

namespace quill {

namespace {

// The longest the quiet close waits for the line to take the closing
// screen: the 36 ticks it used to pause.
constexpr int QUIET_DRAIN_MS = 36 * 10000 / 182;

// The words of an end that brought none of its own.
const char* outcome_words(RunOutcome outcome) {
    switch (outcome) {
        case RunOutcome::draft_completed:
            return "draft completed";
        case RunOutcome::start_up_failed:
            return "not started";
        case RunOutcome::directory_unknown:
            return "not started before the BBS directory was known";
        case RunOutcome::draft_not_recorded:
            return "draft not recorded";
        case RunOutcome::returned_to_bbs:
            return "returned to the BBS";
        case RunOutcome::settings_unusable:
            return "door closed: the program's section of the configuration is unusable";
        case RunOutcome::marker_stuck:
            return "door closed: the earlier SUCCESS.QLD cannot be deleted";
        case RunOutcome::screen_too_narrow:
            return "door closed: the caller's screen is narrower than 80 columns";
        case RunOutcome::carrier_lost:
            return "carrier lost";
    }
    return "ended";
}

std::string words_of(const RunEnd& end) {
    return end.what.empty() ? outcome_words(end.outcome) : end.what;
}

// The sysop's one line for the run: node and user as the drop file gave them
// (0 before it was read, or without one), what happened and the status.
void tell_run_end(const RunEnd& end, ExitStatusStyle style) {
    const DoorSession& session = door_run().session;
    const int status = exit_status_byte(exit_status_of(end.outcome, style));
    char line[512];
    std::snprintf(line, sizeof line, "node %d user %ld: %s (status %d)", session.node,
                  static_cast<long>(session.user_record_number), words_of(end).c_str(), status);
    const bool trouble = end.outcome == RunOutcome::start_up_failed ||
                         end.outcome == RunOutcome::directory_unknown ||
                         end.outcome == RunOutcome::draft_not_recorded ||
                         end.outcome == RunOutcome::settings_unusable ||
                         end.outcome == RunOutcome::marker_stuck;
    sysop_end_line(line, trouble ? RunEndWeight::warning : RunEndWeight::notice);
}

// Closes the run; returns the end it closed, which is another one when a way
// out was taken on the way.
RunEnd close_run(const RunEnd& end) {
    try {
        DoorRun& run = door_run();
        const bool on_line = !run.session.local_mode;
        if (end.closing != Closing::unopened) {
            // What the caller reads last.
            if (!end.notice.empty()) put_text(end.notice.c_str());
            if (end.closing == Closing::fatal_error) {
                char message[64];
                std::snprintf(message, sizeof message,
                              "Fatal error occurred.  Error code of %d returned.\r\n",
                              exit_status_of(end.outcome));
                put_text(message);
                press_any_key();
            }
            if (end.closing == Closing::closing_screen) {
                const bool thanks =
                    run.draft.TOTAL_DUE > 0.0F && end.outcome != RunOutcome::draft_not_recorded;
                show_screen_file(thanks ? "THANKS.SCR" : "GOODBYE.SCR", PAGE_YES_NO_REDISPLAY);
                clear_screen();
            }
            // The goodbye; nobody is there to read one after a lost carrier.
            begin_leaving();
            if (end.outcome != RunOutcome::carrier_lost) {
                put_ansi(SGR_BRIGHT_YELLOW);
                if (end.closing == Closing::closing_screen) {
                    // The caller has the closing screen already: wait only
                    // until the line has taken it all (at most the two
                    // seconds of a modem's pause). A modem may still hold it
                    // in its own buffer, so it keeps the pause.
                    if (on_line) {
                        drain_host_line(QUIET_DRAIN_MS);
                        if (host_line() != nullptr && line_is_modem(*host_line()))
                            pause_on_line(36);
                    }
                } else {
                    new_lines(2);
                    char goodbye[128];
                    std::snprintf(goodbye, sizeof goodbye, "Returning to %s.\r\n",
                                  run.session.bbs_name.c_str());
                    show_text(goodbye, NO_BELL, END_LINE);
                    if (on_line) pause_on_line(36);
                }
            }
            // The port and the local screen. After a closing screen only a
            // standard UART is closed; a FOSSIL driver stays initialised for
            // the BBS, and the other interfaces are left as they are anyway.
            restore_break_keys();
            if (on_line && (end.closing != Closing::closing_screen ||
                            run.session.com_interface == IFACE_STANDARD))
                close_comm_port();
            clear_local_screen();
            run.time_watch.leaving = false;
        }
        // What is still queued goes out, then the caller's line modes, the
        // sysop's terminal and the signal handling are put back.
        close_process();
        if (!end.sysop_note.empty()) sysop_note("QUILL: %s\n", end.sysop_note.c_str());
        return end;
    } catch (const LeavingDoor& leaving) {
        RunEnd later = close_run(leaving.end);
        later.what = words_of(later) + ", while the door closed after: " + words_of(end);
        return later;
    }
}

}  // namespace

RunOutcome end_run(const RunEnd& end, ExitStatusStyle style) {
    const RunEnd closed = close_run(end);
    tell_run_end(closed, style);
    return closed.outcome;
}

RunEnd close_door(RunOutcome outcome, std::string notice, std::string what) {
    return RunEnd{outcome, Closing::goodbye, std::move(notice), {}, std::move(what)};
}

RunEnd finish_run(RunOutcome outcome, std::string what) {
    return RunEnd{outcome, Closing::closing_screen, {}, {}, std::move(what)};
}

RunEnd fatal_exit(RunOutcome outcome, std::string what) {
    return RunEnd{outcome, Closing::fatal_error, {}, {}, std::move(what)};
}

}  // namespace quill
