// The program's entry and its fixed run sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/run_options.h"
#include "model/run_outcome.h"

namespace quill {

// The command line as read, nothing told yet: the run first deletes the
// earlier marker the configuration file names, then tells what is wrong.
struct CommandLine {
    RunOptions options;
    bool config_named = false;
    std::string problem;  // the first unknown --word (or --amount without its value)
};
// The switches (DOS ones after the configuration file, --long ones anywhere)
// and the forced amount; also chooses the console stream.
CommandLine read_command_line(int argc, char** argv);
// The same, telling what is wrong: none, after the usage text or a message
// for the sysop, when no configuration file is named or a --word is unknown.
std::optional<RunOptions> parse_command_line(int argc, char** argv);
// QUILL_EXIT_STATUS: unset, empty or "door" keeps the door's statuses, "zero"
// ends every run the caller or the sysop ended with 0; none for any other
// value (a start-up error).
std::optional<ExitStatusStyle> exit_status_style_setting(const std::string& value);
// The whole run, in the run object begun before it (main's first step), to
// its end (app/run_end.h); returns the process exit status.
int run_door(int argc, char** argv);

}  // namespace quill
