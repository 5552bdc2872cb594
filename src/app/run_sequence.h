// The program's entry and its fixed run sequence.
#pragma once

#include <cstdint>

#include "model/run_outcome.h"

namespace quill {

// Reads the switches into the run's options and the forced amount into its draft.
// Returns 1 (after the usage text) when no configuration file is named.
int parse_command_line(int argc, char** argv);
// The whole run; returns the process exit status.
int run_door(int argc, char** argv);
// The closing screen, then the quiet way out.
[[noreturn]] void finish_run(RunOutcome outcome);
// "Fatal error occurred." with the outcome's status, a key, the way out.
[[noreturn]] void fatal_exit(RunOutcome outcome);

}  // namespace quill
