// The sysop's shell (F5) while the caller waits on line.
#pragma once

#include <cstdint>

namespace quill {

uint16_t dos_shell();  // returns 0x0D
void save_dos_colour();
void set_dos_colour(int fg, int bg);

}  // namespace quill
