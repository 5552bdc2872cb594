// A shell on the sysop's terminal while the door's picture stays on it: the
// door's sysop terminal (F5) and a watcher's (F5 through `quill --watch`)
// both hand the terminal over this way.
#pragma once

#include <string>

namespace quill {

// The rows the shell scrolls in, counted from 1: the status rows stay below.
inline constexpr int SHELL_TOP_ROW = 1;
inline constexpr int SHELL_BOTTOM_ROW = 23;

// The ANSI colour sequence a DOS console takes for foreground 0-15 and
// background 0-7 (fg 14, bg 0 gives "\x1b[1;33;40m").
std::string dos_colour_sequence(int fg, int bg);

// Suspends the sysop's terminal, keeps the shell in rows 1-23 with the
// shell's colour, runs program there until it ends, then puts back the
// colour, the whole screen and the terminal. Does nothing without a sysop
// terminal.
void run_shell_on_sysop_terminal(const std::string& program, const std::string& shell_colour,
                                 const std::string& colour_after);

}  // namespace quill
