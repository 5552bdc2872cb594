/*
 * Keeps the text screen as a grid of character and attribute cells plus a cursor, all in the
 * shared cell_screen(). Cell changes made here go through video_store, which also sets the dirty
 * marks, so a write that bypassed it would leave no trace for whoever redraws by them. Cursor
 * moves and shape changes set cursor_changed instead. Teletype output is built from the other
 * functions: it writes at the cursor, scrolls if needed and moves the cursor last.
 */
#include "pc/video_bios.h"

#include <algorithm>
#include <iterator>

namespace quill {

namespace {

bool on_screen(int row, int col) {
    return row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
}

int clamp_row(int row) {
    return std::clamp(row, 0, SCREEN_ROWS - 1);
}
int clamp_col(int col) {
    return std::clamp(col, 0, SCREEN_COLS - 1);
}

// Writes count cells from the cursor on in reading order, with attr or with
// the attribute already in each cell.
enum CellAttr : bool { NEW_ATTR = false, KEEP_ATTR = true };
void write_run(uint8_t ch, uint8_t attr, int count, CellAttr which) {
    // Cells are numbered in reading order. From row 24, column 78, pos is 1998, so a count of 5 is
    // cut at 2000 and fills two cells. A negative count writes nothing.
    int pos = cell_screen().cursor_row * SCREEN_COLS + cell_screen().cursor_col;
    const int end = std::min(pos + std::max(count, 0), SCREEN_ROWS * SCREEN_COLS);
    for (; pos < end; ++pos) {
        const int row = pos / SCREEN_COLS;
        const int col = pos % SCREEN_COLS;
        const uint8_t a = which == KEEP_ATTR ? cell_attr(cell_screen().cells[row][col]) : attr;
        video_store(row, col, make_cell(ch, a));
    }
}

}  // namespace

void video_store(int row, int col, uint16_t cell) {
    if (!on_screen(row, col)) return;
    // Storing an equal value leaves the dirty marks alone, so repainting the same text causes no
    // redraw work.
    if (cell_screen().cells[row][col] == cell) return;
    cell_screen().cells[row][col] = cell;
    cell_screen().dirty[row][col] = true;
    cell_screen().any_dirty = true;
}

uint16_t video_load(int row, int col) {
    return on_screen(row, col) ? cell_screen().cells[row][col] : BLANK_CELL;
}

void video_set_cursor_shape(uint8_t start, uint8_t end) {
    cell_screen().cursor_start = start;
    cell_screen().cursor_end = end;
    cell_screen().cursor_changed = true;
}

bool video_cursor_hidden() {
    return cell_cursor_hidden(cell_screen());
}

void video_set_cursor(int row, int col) {
    const auto r = static_cast<uint8_t>(clamp_row(row));
    const auto c = static_cast<uint8_t>(clamp_col(col));
    if (r == cell_screen().cursor_row && c == cell_screen().cursor_col) return;
    cell_screen().cursor_row = r;
    cell_screen().cursor_col = c;
    cell_screen().cursor_changed = true;
}

void video_get_cursor(int& row, int& col) {
    row = cell_screen().cursor_row;
    col = cell_screen().cursor_col;
}

void video_scroll_up(int lines, uint8_t attr, int top, int left, int bottom, int right) {
    top = clamp_row(top);
    bottom = clamp_row(bottom);
    left = clamp_col(left);
    right = clamp_col(right);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    if (lines <= 0 || lines >= height) lines = height;
    const uint16_t blank = make_cell(' ', attr);
    // Going downwards, each source row is read before it is overwritten. For rows 5 to 10 and 2
    // lines, row 5 takes row 7, row 8 takes row 10, and rows 9 and 10 become blank.
    for (int row = top; row <= bottom; ++row) {
        const int from = row + lines;
        for (int col = left; col <= right; ++col)
            video_store(row, col, from <= bottom ? cell_screen().cells[from][col] : blank);
    }
}

void video_read_char_attr(uint8_t& ch, uint8_t& attr) {
    const uint16_t cell = cell_screen().cells[cell_screen().cursor_row][cell_screen().cursor_col];
    ch = cell_char(cell);
    attr = cell_attr(cell);
}

void video_write_char_attr(uint8_t ch, uint8_t attr, int count) {
    write_run(ch, attr, count, NEW_ATTR);
}

void video_write_char_only(uint8_t ch, int count) {
    write_run(ch, 0, count, KEEP_ATTR);
}

void video_teletype(uint8_t ch) {
    int row = cell_screen().cursor_row;
    int col = cell_screen().cursor_col;
    switch (ch) {
        case 0x07:
            video_bell();
            return;
        case 0x08:
            // Backspace stops at column 0 and erases nothing.
            if (col > 0) --col;
            break;
        case 0x0D:
            col = 0;
            break;
        case 0x0A:
            ++row;
            break;
        default:
            write_run(ch, 0, 1, KEEP_ATTR);
            if (++col == SCREEN_COLS) {
                col = 0;
                ++row;
            }
            break;
    }
    // One character adds at most one row, so a test for equality is enough. The scroll follows the
    // write, so a character just put in the last column moves up with its row.
    if (row == SCREEN_ROWS) {
        // The teletype brings in a line in the attribute of the last cell.
        video_scroll_up(1, cell_attr(cell_screen().cells[SCREEN_ROWS - 1][SCREEN_COLS - 1]), 0, 0,
                        SCREEN_ROWS - 1, SCREEN_COLS - 1);
        row = SCREEN_ROWS - 1;
    }
    video_set_cursor(row, col);
}

void video_bell() {
    ++cell_screen().bells_rung;
}

}  // namespace quill
