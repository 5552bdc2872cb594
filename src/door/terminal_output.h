// The two-way writer: every character the door shows goes to the local
// console and, by the output mode, to the caller.
#pragma once

#include <cstdint>
#include <string>

#include "model/fixed_text.h"

namespace quill {

enum OutputMode : uint8_t { OUTPUT_LOCAL = 0, OUTPUT_ANSI = 1, OUTPUT_ASCII = 2 };

inline constexpr const char* SGR_BRIGHT_YELLOW = "\x1b[0;1;33m";
inline constexpr const char* SGR_BRIGHT_WHITE = "\x1b[0;1;37m";
inline constexpr const char* SGR_BRIGHT_RED = "\x1b[0;1;31m";
inline constexpr const char* SGR_BRIGHT_GREEN = "\x1b[0;1;32m";

// Who sees what the door writes, from the session: local mode or an opening
// that has not yet shown the door to the caller is the local console alone,
// otherwise the caller too, with ANSI or as plain text.
OutputMode output_mode();
// The opening shows the door to the caller from now on (output_mode), and
// the local console takes the session's colour.
void set_output_mode();

// The local console only, with colour commands carried out whatever the
// caller's terminal.
void local_write_text(const char* text);

void put_text(const char* text);
void put_char(uint8_t ch);
void put_ansi(const char* text);
// Whether show_text rings the caller's bell after the text, and whether it
// ends the line.
enum Bell : bool { NO_BELL = false, RING_BELL = true };
enum LineEnd : bool { SAME_LINE = false, END_LINE = true };
void show_text(const char* text, Bell bell, LineEnd end);
void new_lines(int count);
void clear_screen();
void erase_chars(int count);

}  // namespace quill
