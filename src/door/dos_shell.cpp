#include "door/dos_shell.h"

#include <cstdio>
#include <string>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "host/shell_process.h"
#include "host/sysop_terminal.h"
#include "model/door_session.h"
#include "pc/video_bios.h"

namespace quill {

namespace {

// The sysop's terminal is on standard input and output.
constexpr int TERMINAL_IN = 0;
constexpr int TERMINAL_OUT = 1;

// Rows of the shell's window, counted from 1: the status rows stay below it.
constexpr int SHELL_TOP_ROW = 1;
constexpr int SHELL_BOTTOM_ROW = 23;

// PC colour index to ANSI colour digit.
constexpr int ANSI_DIGIT[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void save_dos_colour() {
    // The colour the console has at the cursor is the one the shell's
    // console gets back afterwards.
    uint8_t ch = 0;
    uint8_t attr = 0;
    video_read_char_attr(ch, attr);
    door_run().shell_window.dos_attribute = attr;
}

void set_dos_colour(int fg, int bg) {
    int given_fg = fg;
    char sequence[40];
    const char* bold = "";
    if (fg >= 8) {
        bold = "1;";
        fg -= 8;
    }
    std::snprintf(sequence, sizeof sequence, "\x1b[%s%d;%dm", bold, 30 + ANSI_DIGIT[fg & 7],
                  40 + ANSI_DIGIT[bg & 7]);
    // Only a sysop terminal shows the shell's colours; without one, standard
    // output may be the caller's line.
    if (sysop_terminal_active()) write_terminal_bytes(TERMINAL_OUT, sequence);
    door_run().shell_window.scroll_attribute = static_cast<uint8_t>(given_fg + 16 * bg);
}

uint16_t dos_shell() {
    new_lines(2);
    show_text(g_session.sysop_name.c_str(), false, false);
    show_text(" Has Exited To Dos, Please Wait ...", true, true);

    std::string directory = current_directory();

    if (sysop_terminal_active()) {
        // The status rows stay on the terminal while the shell scrolls above them.
        suspend_sysop_terminal();
        set_terminal_scroll_region(SHELL_TOP_ROW, SHELL_BOTTOM_ROW);
        set_dos_colour(14, 0);
        run_interactive_shell(command_processor(), TERMINAL_IN, TERMINAL_OUT);
        set_dos_colour(door_run().shell_window.dos_attribute & 0x0F,
                       (door_run().shell_window.dos_attribute >> 4) & 0x07);
        set_terminal_scroll_region(1, SCREEN_ROWS);
        resume_sysop_terminal();
    }

    // Whatever the sysop did in the shell, the door goes on where it was.
    change_directory(directory);

    video_scroll_up(0, 0x07, 0, 0, SHELL_BOTTOM_ROW - 1, SCREEN_COLS - 1);
    video_set_cursor(0, 0);
    draw_status_line(STATUS_MAIN);
    mark_activity();

    new_lines(1);
    show_text("I'm Back!", true, true);
    return 0x0D;
}

}  // namespace quill
