// The PC's text video memory and the video BIOS functions the door uses, on
// the host's plain 80 x 25 cell screen (host/console/cell_screen.h).
#pragma once

#include <cstdint>

#include "host/console/cell_screen.h"

namespace quill {

// Direct video memory access; positions outside the screen are ignored
// (a load outside gives BLANK_CELL).
void video_store(int row, int col, uint16_t cell);
uint16_t video_load(int row, int col);

// Function 01h: cursor scan lines; a start with CURSOR_HIDDEN_BIT hides it.
void video_set_cursor_shape(uint8_t start, uint8_t end);
bool video_cursor_hidden();
// Function 02h, page 0; the position is limited to the screen.
void video_set_cursor(int row, int col);
// Function 03h, page 0.
void video_get_cursor(int& row, int& col);
// Function 06h: scroll rows top..bottom, columns left..right up by lines,
// bringing in blanks of attr; lines 0 (or more than the window) clears it.
// Corners are limited to the screen.
void video_scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right);
// Function 08h: character and attribute at the cursor.
void video_read_char_attr(uint8_t& ch, uint8_t& attr);
// Function 09h: count copies of ch with attr from the cursor on (running on
// into the next rows, never past the end of the screen); the cursor stays.
void video_write_char_attr(uint8_t ch, uint8_t attr, int count);
// Function 0Ah: the same keeping each cell's attribute.
void video_write_char_only(uint8_t ch, int count);
// Function 0Eh: teletype output; bell rings, backspace, CR and LF move the
// cursor, anything else is written (keeping the attribute) and the cursor
// advances, scrolling the whole screen past the last row.
void video_teletype(uint8_t ch);
// Rings the bell (the sysop's terminal sounds it at its next refresh).
void video_bell();

}  // namespace quill
