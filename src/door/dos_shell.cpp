#include "door/dos_shell.h"

#include <cstdio>
#include <string>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "door/watch_server.h"
#include "host/console/sysop_terminal.h"
#include "host/console/terminal_shell.h"
#include "host/os/shell_process.h"
#include "model/door_session.h"
#include "pc/video_bios.h"

namespace quill {

namespace {

// The shell's colour: yellow on black.
constexpr int SHELL_FG = 14;
constexpr int SHELL_BG = 0;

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
    // Only a sysop terminal shows the shell's colours; without one, standard
    // output may be the caller's line.
    if (sysop_terminal_active()) write_terminal_bytes(1, dos_colour_sequence(fg, bg).c_str());
    door_run().shell_window.scroll_attribute = static_cast<uint8_t>(fg + 16 * bg);
}

uint16_t dos_shell() {
    new_lines(2);
    show_text(door_run().session.sysop_name.c_str(), NO_BELL, SAME_LINE);
    show_text(" Has Exited To Dos, Please Wait ...", RING_BELL, END_LINE);

    std::string directory = current_directory();

    const uint8_t dos = door_run().shell_window.dos_attribute;
    door_run().shell_window.scroll_attribute = static_cast<uint8_t>(SHELL_FG + 16 * SHELL_BG);
    if (sysop_terminal_active()) {
        // The status rows stay on the terminal while the shell scrolls above them.
        run_shell_on_sysop_terminal(
            command_processor(door_run().settings.comspec, door_run().settings.shell),
            dos_colour_sequence(SHELL_FG, SHELL_BG),
            dos_colour_sequence(dos & 0x0F, (dos >> 4) & 0x07));
    } else {
        // A watcher's terminal, when one is attached; it runs the sysop's shell.
        run_watcher_shell(static_cast<uint8_t>(SHELL_FG + 16 * SHELL_BG), dos);
    }
    door_run().shell_window.scroll_attribute = static_cast<uint8_t>(dos & 0x7F);

    // Whatever the sysop did in the shell, the door goes on where it was.
    change_directory(directory);

    video_scroll_up(0, 0x07, 0, 0, SHELL_BOTTOM_ROW - 1, SCREEN_COLS - 1);
    video_set_cursor(0, 0);
    draw_status_line(STATUS_MAIN);
    mark_activity();

    new_lines(1);
    show_text("I'm Back!", RING_BELL, END_LINE);
    // The shell is no answer: the waiting prompt draws its screen again.
    return KEY_REDRAW;
}

}  // namespace quill
