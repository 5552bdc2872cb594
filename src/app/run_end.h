// The end of a run, every way it ends: the one function that closes the door.
#pragma once

#include <string>

#include "model/run_ending.h"
#include "model/run_outcome.h"

namespace quill {

// Closes the run as `end` says, in this order: the notice, the fatal error's
// line and key or the closing screen, the goodbye (or, after a closing
// screen, only the line's drain), the port closed, the local screen cleared,
// what the process took put back, the note for the sysop, and last the run's
// one end line for the sysop ("node N user U: ... (status S)", with the
// status of `style`). Returns the outcome the status is made of. A way out
// taken on the way (a lost carrier during the goodbye, time up during a
// closing screen) ends the run its own way instead.
RunOutcome end_run(const RunEnd& end, ExitStatusStyle style = ExitStatusStyle::door);

// The ends the run sequence reaches itself, by the names the door's people
// know them by; `what` is the end line's words (RunEnd::what).
// "Returning to <BBS>." after the notice, if any.
RunEnd close_door(RunOutcome outcome, std::string notice = {}, std::string what = {});
// THANKS.SCR (an amount above 0 that was not refused by the table) or
// GOODBYE.SCR, then the door closed quietly.
RunEnd finish_run(RunOutcome outcome, std::string what = {});
// "Fatal error occurred." with the outcome's status and a key, then the
// goodbye.
RunEnd fatal_exit(RunOutcome outcome, std::string what = {});

}  // namespace quill
