// The program's entry and its fixed run sequence.
#pragma once

#include <cstdint>

namespace quill {

// A completed draft that could not be stored (the BBS reads it as "no draft").
inline constexpr int16_t EXIT_DRAFT_NOT_RECORDED = 2;

// Reads the switches into the run's options and the forced amount into its draft.
// Returns 1 (after the usage text) when no configuration file is named.
int parse_command_line(int argc, char** argv);
// The whole run; returns the process exit status.
int run_door(int argc, char** argv);
[[noreturn]] void finish_run(int16_t exit_code);
[[noreturn]] void fatal_exit(int16_t code);

}  // namespace quill
