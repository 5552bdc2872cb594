/*
 * Lends the sysop's terminal to another program: the door's screen is suspended, scrolling is
 * confined to the upper rows, the program runs to its end, and then the steps are undone before
 * the door redraws.
 */
#include "host/console/terminal_shell.h"

#include <cstdio>

#include "host/console/sysop_terminal.h"
#include "host/os/shell_process.h"

namespace quill {

namespace {

// The sysop's terminal is on standard input and output.
constexpr int TERMINAL_IN = 0;
constexpr int TERMINAL_OUT = 1;
constexpr int SCREEN_LAST_ROW = 25;

// PC colour index to ANSI colour digit.
constexpr int ANSI_DIGIT[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string dos_colour_sequence(int fg, int bg) {
    char sequence[40];
    const char* bold = "";
    if (fg >= 8) {
        bold = "1;";
        // Colours 8-15 are the bold forms of 0-7: fg 14 becomes bold 6, whose digit 3 gives 33.
        fg -= 8;
    }
    std::snprintf(sequence, sizeof sequence, "\x1b[%s%d;%dm", bold, 30 + ANSI_DIGIT[fg & 7],
                  40 + ANSI_DIGIT[bg & 7]);
    return sequence;
}

void run_shell_on_sysop_terminal(const std::string& program, const std::string& shell_colour,
                                 const std::string& colour_after) {
    if (!sysop_terminal_active()) return;
    suspend_sysop_terminal();
    set_terminal_scroll_region(SHELL_TOP_ROW, SHELL_BOTTOM_ROW);
    write_terminal_bytes(TERMINAL_OUT, shell_colour.c_str());
    run_interactive_shell(program, TERMINAL_IN, TERMINAL_OUT);
    write_terminal_bytes(TERMINAL_OUT, colour_after.c_str());
    // Must come before the resume, since the region may only be set while the terminal is
    // suspended.
    set_terminal_scroll_region(1, SCREEN_LAST_ROW);
    resume_sysop_terminal();
}

}  // namespace quill
