// How a run ends, and the exit status (errorlevel) the BBS reads for each: the
// one place they are paired. It mirrors the "Exit statuses" table of
// docs/SYSOP.md; a new way to end a run gets its row in both.
#pragma once

#include <cstdint>

namespace quill {

enum class RunOutcome : uint8_t {
    draft_completed,     // 1: written unless /D; SUCCESS.QLD tells it from an error
    start_up_failed,     // 1: configuration, drop file, local mode refused, port
    directory_unknown,   // 2: a start-up failure before configuration line 1 named the
                         //    BBS directory, so no earlier SUCCESS.QLD could be deleted
    draft_not_recorded,  // 2: completed, but the table would not take it
    returned_to_bbs,     // 0: declined, abandoned, time or inactivity, the sysop's F8
    settings_unusable,   // 0: the program section incomplete or its table name too long
    marker_stuck,        // 0: an earlier SUCCESS.QLD that cannot be deleted
    screen_too_narrow,   // 0: the caller's screen is narrower than the door's 80 columns
    carrier_lost,        // -99, which the BBS reads as 157
};

// QUILL_EXIT_STATUS: door keeps the statuses above; zero is for BBS software
// that takes every non-zero status for a failed door, so every run that ended
// as the caller or the sysop chose ends 0, and only a draft that was not
// recorded and a start-up failure keep theirs.
enum class ExitStatusStyle : uint8_t { door, zero };

constexpr int16_t exit_status_of(RunOutcome outcome,
                                 ExitStatusStyle style = ExitStatusStyle::door) {
    if (style == ExitStatusStyle::zero && outcome != RunOutcome::draft_not_recorded &&
        outcome != RunOutcome::start_up_failed && outcome != RunOutcome::directory_unknown)
        return 0;
    switch (outcome) {
        case RunOutcome::draft_completed:
        case RunOutcome::start_up_failed:
            return 1;
        case RunOutcome::draft_not_recorded:
        case RunOutcome::directory_unknown:
            return 2;
        case RunOutcome::returned_to_bbs:
        case RunOutcome::settings_unusable:
        case RunOutcome::marker_stuck:
        case RunOutcome::screen_too_narrow:
            return 0;
        case RunOutcome::carrier_lost:
            return -99;
    }
    return 0;
}

}  // namespace quill
