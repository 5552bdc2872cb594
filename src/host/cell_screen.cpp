#include "host/cell_screen.h"

#include <algorithm>
#include <iterator>

namespace quill {

namespace {

CellScreen make_blank_screen() {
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

CellScreen g_screen = make_blank_screen();

}  // namespace

CellScreen& cell_screen() {
    return g_screen;
}

void reset_cell_screen() {
    g_screen = make_blank_screen();
}

void mark_cell_screen_dirty() {
    for (auto& row : g_screen.dirty)
        std::fill(std::begin(row), std::end(row), true);
    g_screen.any_dirty = true;
    g_screen.cursor_changed = true;
}

}  // namespace quill
