/*
 * Keeps the run's cell screen and its change marks. The terminal collects the marks with
 * take_changed_cells() and take_cursor_change(), which clear what they report.
 * mark_cell_screen_dirty() sets them all again for a full redraw.
 */
#include "host/console/cell_screen.h"

#include <algorithm>
#include <iterator>

#include "host/console/console_state.h"

namespace quill {

CellScreen blank_cell_screen() {
    CellScreen s{};
    for (auto& row : s.cells)
        std::fill(std::begin(row), std::end(row), BLANK_CELL);
    for (auto& row : s.dirty)
        std::fill(std::begin(row), std::end(row), true);
    s.any_dirty = true;
    s.cursor_row = 0;
    s.cursor_col = 0;
    s.cursor_start = 6;
    s.cursor_end = 7;
    s.cursor_changed = true;
    s.bells_rung = 0;
    return s;
}

CellScreen& cell_screen() {
    return console_state().screen;
}

void reset_cell_screen() {
    // The terminal compares this count with the bells it has sounded; falling from 5 to 0 would
    // look like a new bell and beep.
    const unsigned rung = cell_screen().bells_rung;
    cell_screen() = blank_cell_screen();
    cell_screen().bells_rung = rung;
}

void mark_cell_screen_dirty() {
    CellScreen& s = cell_screen();
    for (auto& row : s.dirty)
        std::fill(std::begin(row), std::end(row), true);
    s.any_dirty = true;
    s.cursor_changed = true;
}

bool take_changed_cells(void (*draw)(int row, int col, uint16_t cell)) {
    CellScreen& s = cell_screen();
    if (!s.any_dirty) return false;
    for (int row = 0; row < SCREEN_ROWS; ++row) {
        for (int col = 0; col < SCREEN_COLS; ++col) {
            if (!s.dirty[row][col]) continue;
            // The mark goes even when draw skips a cell outside a small window, so a resize has to
            // mark everything again.
            s.dirty[row][col] = false;
            draw(row, col, s.cells[row][col]);
        }
    }
    s.any_dirty = false;
    return true;
}

bool take_cursor_change() {
    CellScreen& s = cell_screen();
    const bool changed = s.cursor_changed;
    s.cursor_changed = false;
    return changed;
}

}  // namespace quill
