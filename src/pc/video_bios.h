// The PC's text video memory and the video BIOS functions the door uses, on a
// plain 80 x 25 cell buffer. Each cell is a word as in video memory: the
// character in the low byte, the attribute in the high byte. Every change is
// marked dirty so the sysop's terminal redraws only what changed.
#pragma once

#include <cstdint>

namespace quill {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLS = 80;
inline constexpr uint16_t BLANK_CELL = 0x0720;  // space, grey on black

// Cursor shape start line with this bit set: the cursor is hidden (CX = 2000h).
inline constexpr uint8_t CURSOR_HIDDEN_BIT = 0x20;

inline constexpr uint16_t make_cell(uint8_t ch, uint8_t attr) {
    return static_cast<uint16_t>(ch | (attr << 8));
}
inline constexpr uint8_t cell_char(uint16_t cell) {
    return static_cast<uint8_t>(cell & 0xFF);
}
inline constexpr uint8_t cell_attr(uint16_t cell) {
    return static_cast<uint8_t>(cell >> 8);
}

struct CellScreen {
    uint16_t cells[SCREEN_ROWS][SCREEN_COLS];
    // Cells changed since the terminal last took them.
    bool dirty[SCREEN_ROWS][SCREEN_COLS];
    bool any_dirty;
    // The hardware cursor of page 0 and its shape (scan lines).
    uint8_t cursor_row;
    uint8_t cursor_col;
    uint8_t cursor_start;
    uint8_t cursor_end;
    bool cursor_changed;  // position or shape changed since the terminal looked
    unsigned bells;       // bells rung and not yet sounded by the terminal
};

CellScreen& cell_screen();
// Blank screen (0x0720 everywhere), cursor at the top left, shape 6-7, all dirty.
void reset_cell_screen();
// Every cell dirty again (after a terminal resize or a return from the shell).
void mark_cell_screen_dirty();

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
// Rows top..bottom (from 0), all columns, blank in attr.
void video_clear_rows(int top, int bottom, uint8_t attr);
// Rings the bell (the sysop's terminal sounds it at its next refresh).
void video_bell();

}  // namespace quill
