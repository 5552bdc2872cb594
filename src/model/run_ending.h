// How a run ended and what the caller gets as the door closes: the record
// every end of a run hands to the one function that closes it (end_run, in
// app/run_end.h).
#pragma once

#include <cstdint>
#include <string>

#include "model/run_outcome.h"

namespace quill {

// The caller's last moments, one of four. Each ends with the port closed (if
// the door opened it), the local screen cleared and what the process took
// put back.
enum class Closing : uint8_t {
    unopened,        // nothing: the door never opened, or its opening gave up
    goodbye,         // "Returning to <BBS>." (none after a lost carrier)
    fatal_error,     // "Fatal error occurred." and a key, then the goodbye
    closing_screen,  // THANKS.SCR or GOODBYE.SCR, then the quiet close: no goodbye
};

struct RunEnd {
    RunOutcome outcome = RunOutcome::start_up_failed;
    Closing closing = Closing::unopened;
    std::string notice;      // said to the caller first (an open door only)
    std::string sysop_note;  // for the sysop once the terminal is put back
    // What happened, in words, for the run's end line in the system log
    // (never a bank, account, licence or social security number); empty
    // gives the outcome's own words.
    std::string what;
};

}  // namespace quill
