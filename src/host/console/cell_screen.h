// A plain 80 x 25 cell screen: what the sysop's terminal draws and the video
// BIOS model writes. Each cell is a word as in PC video memory: the character
// in the low byte, the attribute in the high byte. Every change is marked
// dirty so the terminal redraws only what changed. It changes only in the
// video BIOS and in the functions below: the sysop terminal takes the marks
// through them, the watch server compares whole screens instead.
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
    // Cells changed since the terminal last took them (take_changed_cells).
    bool dirty[SCREEN_ROWS][SCREEN_COLS];
    bool any_dirty;
    // The hardware cursor of page 0 and its shape (scan lines).
    uint8_t cursor_row;
    uint8_t cursor_col;
    uint8_t cursor_start;
    uint8_t cursor_end;
    bool cursor_changed;  // position or shape changed since the terminal looked
    // Bells rung since the run began; it only grows. Each reader (the sysop
    // terminal, the watch server) keeps its own count of those it has passed on.
    unsigned bells_rung;
};

// The bound run's screen (console_state().screen).
CellScreen& cell_screen();
// Blank screen (0x0720 everywhere), cursor at the top left, shape 6-7, all dirty:
// the screen a run starts with.
CellScreen blank_cell_screen();
// Puts the bound screen back to blank_cell_screen(), but for the bell count,
// which runs on so that no reader's count of bells seen gets ahead of it.
void reset_cell_screen();
// Every cell dirty again (after a terminal resize or a return from the shell).
void mark_cell_screen_dirty();
// Hands draw each cell changed since the last take and clears its mark; true
// when any had changed.
bool take_changed_cells(void (*draw)(int row, int col, uint16_t cell));
// Whether the cursor moved or changed shape since the last take.
bool take_cursor_change();

// The cursor shape's start line carries CURSOR_HIDDEN_BIT.
inline bool cell_cursor_hidden(const CellScreen& s) {
    return (s.cursor_start & CURSOR_HIDDEN_BIT) != 0;
}

}  // namespace quill
