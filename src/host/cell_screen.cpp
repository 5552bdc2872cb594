/*
 * Builds the start screen and reaches the one kept in host_state(); resetting and marking go
 * through cell_screen(), so both change that shared screen in place.
 */
#include "host/cell_screen.h"

#include <algorithm>
#include <iterator>

#include "host/host_state.h"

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
    s.bells = 0;
    return s;
}

CellScreen& cell_screen() {
    return host_state().screen;
}

void reset_cell_screen() {
    cell_screen() = blank_cell_screen();
}

// Changes only the marks: cells, cursor position and bell count stay as they are.
void mark_cell_screen_dirty() {
    CellScreen& s = cell_screen();
    for (auto& row : s.dirty)
        std::fill(std::begin(row), std::end(row), true);
    s.any_dirty = true;
    s.cursor_changed = true;
}

}  // namespace quill
