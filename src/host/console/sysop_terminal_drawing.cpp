/*
 * Turns the cell screen's changed cells, cursor and bells into ncurses output for the sysop's
 * terminal. Colour pairs are prepared once at start; after that each refresh copies changes into
 * stdscr, and lets ncurses compose a frame only when the previous one has left the pending buffer.
 * The frame_waiting flag carries undrawn changes from one refresh to the next.
 */
#include <cstdint>

#include "host/console/cell_screen.h"
#include "host/console/console_state.h"
#include "host/console/sysop_terminal_record.h"
#include "model/code_page_437.h"

namespace quill {

namespace sysop_tty {

namespace {

// PC colour index to curses colour.
constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Pair 0 is grey on black, the PC's usual attribute.
short pair_for(int fg, int bg) {
    // XOR with 7 swaps numbers one for one, so pairs stay distinct: grey on black (fg 7, bg 0)
    // becomes 0, and black on black becomes 7.
    return static_cast<short>((bg * term().foreground_colours + fg) ^ 7);
}

}  // namespace

void set_up_colours() {
    SysopTerminal& t = term();
    t.colour = false;
    if (!has_colors() || start_color() == ERR) return;
    // Eight backgrounds times 16 or 8 foregrounds need 128 or 64 pairs. The count must be set
    // before pair_for is used, as it is the multiplier there.
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
        t.foreground_colours = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
        t.foreground_colours = 8;
    } else {
        return;
    }
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < t.foreground_colours; ++fg) {
            const short pair = pair_for(fg, bg);
            // init_pair cannot set pair 0; assume_default_colors above gave it its colours.
            if (pair == 0) continue;
            const short colour = static_cast<short>(PC_TO_CURSES[fg & 7] + (fg >= 8 ? 8 : 0));
            init_pair(pair, colour, PC_TO_CURSES[bg]);
        }
    }
    t.colour = true;
}

namespace {

// Attribute 0x1E (fg 6, bright, bg 1) gives pair 25 with 16 foregrounds, or pair 9 plus bold with
// 8.
void cell_rendition(uint8_t attr, attr_t& attrs, short& pair) {
    const int fg = attr & 0x07;
    const bool bright = (attr & 0x08) != 0;
    const int bg = (attr >> 4) & 0x07;
    attrs = A_NORMAL;
    pair = 0;
    if ((attr & 0x80) != 0) attrs |= A_BLINK;
    if (!term().colour) {
        if (bright) attrs |= A_BOLD;
        if (bg != 0) attrs |= A_REVERSE;
        return;
    }
    if (term().foreground_colours == 16) {
        pair = pair_for(fg + (bright ? 8 : 0), bg);
    } else {
        pair = pair_for(fg, bg);
        if (bright) attrs |= A_BOLD;
    }
}

void draw_cell(int row, int col, uint16_t cell) {
    wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyph(cell_char(cell))), L'\0'};
    attr_t attrs = A_NORMAL;
    short pair = 0;
    cell_rendition(cell_attr(cell), attrs, pair);
    cchar_t cc;
    setcchar(&cc, glyph, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
}

void draw_cell_in_view(int row, int col, uint16_t cell) {
    // Cells beyond a small terminal are dropped here; take_resize marks the whole screen dirty, so
    // they are drawn if it grows.
    if (row < LINES && col < COLS) draw_cell(row, col, cell);
}

// Moves the cell screen's changes into ncurses' picture of the screen.
void take_changes() {
    if (take_changed_cells(draw_cell_in_view)) term().frame_waiting = true;
    if (take_cursor_change()) term().frame_waiting = true;
}

void place_cursor() {
    const CellScreen& s = cell_screen();
    const bool in_view = s.cursor_row < LINES && s.cursor_col < COLS;
    int want = 0;
    if (!cell_cursor_hidden(s) && in_view) want = (s.cursor_start & 0x1F) <= 2 ? 2 : 1;
    if (want != term().shown_cursor) {
        curs_set(want);
        term().shown_cursor = want;
    }
    // Drawing cells moves the ncurses cursor, so this has to follow take_changes.
    if (in_view) wmove(stdscr, s.cursor_row, s.cursor_col);
}

}  // namespace

}  // namespace sysop_tty

using namespace sysop_tty;

void refresh_sysop_terminal() {
    SysopTerminal& t = term();
    if (!t.active || t.suspended) return;
    take_resize();
    pump_output();
    take_changes();
    // The last frame is still on its way: this one waits (and merges with
    // the next), so a terminal nobody reads never holds the door up.
    if (!t.pending.empty()) return;
    // Checked only once output has drained: bells rung meanwhile stay counted, and several merge
    // into one beep.
    const unsigned rung = cell_screen().bells_rung;
    if (rung != console_state().terminal.bells_sounded) {
        console_state().terminal.bells_sounded = rung;
        beep();
    }
    if (t.frame_waiting) {
        place_cursor();
        wnoutrefresh(stdscr);
        doupdate();
        t.frame_waiting = false;
    }
    pump_output();
}

}  // namespace quill
