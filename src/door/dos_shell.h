// The sysop's shell (F5) while the caller waits on line.
#pragma once

#include <cstdint>

namespace quill {

// The colours of the sysop's shell window: the scrolling region's and the
// console's own at the cursor when the door opened.
struct ShellWindow {
    uint8_t scroll_attribute = 0x07;
    uint8_t dos_attribute = 0x07;
};

uint16_t dos_shell();  // returns KEY_REDRAW
void save_dos_colour();
void set_dos_colour(int fg, int bg);

}  // namespace quill
