#include "drivers/local_console.h"

#include <algorithm>

#include "drivers/driver_state.h"
#include "host/os/tick_wait.h"
#include "pc/video_bios.h"

namespace quill {

namespace {

constexpr int LAST_WINDOW_ROW = 22;
constexpr int LAST_SCREEN_ROW = SCREEN_ROWS - 1;
constexpr int LAST_COL = SCREEN_COLS - 1;

// ANSI colour number to PC colour index.
constexpr uint8_t ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Background attribute bits for ANSI background 0-7.
constexpr uint8_t ANSI_BACKGROUND[8] = {0x00, 0x40, 0x20, 0x60, 0x10, 0x50, 0x30, 0x70};

LocalConsole& con() {
    return driver_state().console;
}

// The last row the cursor may reach: the window's, or the status rows' while
// the status line is being drawn.
int last_row() {
    return con().status_drawing ? LAST_SCREEN_ROW : LAST_WINDOW_ROW;
}

void move_hardware_cursor() {
    if (con().cursor_visible) video_set_cursor(con().cursor_row, con().cursor_col);
}

void set_cursor(int row, int col) {
    con().cursor_row = static_cast<uint8_t>(std::clamp(row, 0, LAST_SCREEN_ROW));
    con().cursor_col = static_cast<uint8_t>(std::clamp(col, 0, LAST_COL));
}

// Rows 1-22 one up, a blank row 22, the cursor to the start of row 22.
void scroll_window() {
    video_scroll_up(1, 0x07, 0, 0, LAST_WINDOW_ROW, LAST_COL);
    set_cursor(LAST_WINDOW_ROW, 0);
}

// One row down; past the window it scrolls, unless the status line is being
// drawn (then the cursor stays on the screen's last row at most).
void next_row() {
    const int row = con().cursor_row + 1;
    if (row > LAST_WINDOW_ROW && !con().status_drawing) {
        scroll_window();
        return;
    }
    con().cursor_row = static_cast<uint8_t>(std::min(row, LAST_SCREEN_ROW));
}

void clear_window_home() {
    video_scroll_up(0, 0x07, 0, 0, LAST_WINDOW_ROW, LAST_COL);
    set_cursor(0, 0);
}

void write_character(uint8_t ch) {
    LocalConsole& c = con();
    switch (ch) {
        case 0x00:
            return;
        case 0x07:
            video_teletype(0x07);
            return;
        case '\n':
            next_row();
            return;
        case '\r':
            c.cursor_col = 0;
            return;
        case '\b':
            if (c.cursor_col == 0) return;
            --c.cursor_col;
            video_store(c.cursor_row, c.cursor_col, make_cell(' ', c.attribute & 0xFF));
            return;
        default:
            video_store(c.cursor_row, c.cursor_col, make_cell(ch, c.attribute & 0xFF));
            if (++c.cursor_col >= SCREEN_COLS) {
                c.cursor_col = 0;
                next_row();
            }
            return;
    }
}

void apply_colour(uint8_t value) {
    uint16_t& a = con().attribute;
    if (value == 0) {
        a = 0x07;
    } else if (value >= 1 && value <= 4) {
        a |= 0x08;
    } else if (value == 5) {
        a |= 0x80;
    } else if (value == 7) {
        a = 0x70;
    } else if (value == 6 || (value >= 8 && value <= 10)) {
        a = 0x00;
    } else if (value >= 30 && value <= 37) {
        a = static_cast<uint16_t>((a & ~0x07) | ANSI_TO_PC[value - 30]);
    } else if (value >= 40 && value <= 47) {
        a = static_cast<uint16_t>((a & ~0x70) | ANSI_BACKGROUND[value - 40]);
    }
}

void end_sequence() {
    con().in_escape = false;
}

void run_final(uint8_t ch) {
    LocalConsole& c = con();
    const int n = c.params[0] == 0 ? 1 : c.params[0];
    bool moved = false;
    switch (ch) {
        case 'A':
            set_cursor(std::max(c.cursor_row - n, 0), c.cursor_col);
            moved = true;
            break;
        case 'B':
            // Stops at the window's last row; never pulls a cursor already
            // below it (the status rows) back up.
            set_cursor(std::max<int>(c.cursor_row, std::min(c.cursor_row + n, last_row())),
                       c.cursor_col);
            moved = true;
            break;
        case 'C': {
            const int col = c.cursor_col + n;
            if (col < SCREEN_COLS) {
                c.cursor_col = static_cast<uint8_t>(col);
            } else if (c.cursor_row + 1 > LAST_WINDOW_ROW && !con().status_drawing) {
                scroll_window();
            } else {
                set_cursor(c.cursor_row + 1, 1);
            }
            moved = true;
            break;
        }
        case 'D':
            set_cursor(c.cursor_row, std::max(c.cursor_col - n, 0));
            moved = true;
            break;
        case 'H':
        case 'f': {
            // Limited to the rows the cursor may reach and to column 80.
            const int row = c.params[0] == 0 ? 0 : c.params[0] - 1;
            const int col = c.params[1] == 0 ? 0 : c.params[1] - 1;
            set_cursor(std::min(row, last_row()), std::min(col, LAST_COL));
            moved = true;
            break;
        }
        case 'J':
            clear_window_home();
            break;
        case 'K':
            for (int col = c.cursor_col; col < SCREEN_COLS; ++col)
                video_store(c.cursor_row, col, make_cell(' ', c.attribute & 0xFF));
            break;
        case 'm':
            if (c.colour_enabled) {
                const int last = std::min<int>(c.param_index, 9);
                for (int i = 0; i <= last; ++i)
                    apply_colour(c.params[i]);
            }
            break;
        case 's':
            c.saved_row = c.cursor_row;
            c.saved_col = c.cursor_col;
            break;
        case 'u':
            set_cursor(c.saved_row, c.saved_col);
            moved = true;
            break;
        default:  // 'n' and every unknown final: nothing
            break;
    }
    end_sequence();
    if (moved) move_hardware_cursor();
}

void parse_escape(uint8_t ch) {
    LocalConsole& c = con();
    if (!c.seen_bracket) {
        if (ch == '[')
            c.seen_bracket = true;
        else
            end_sequence();
        return;
    }
    if (ch >= 0x80) {
        end_sequence();
        return;
    }
    if (ch >= '0' && ch <= '9') {
        // A count past 255 stays at 255: it runs past every edge instead of
        // wrapping round to a small number.
        uint8_t& p = c.params[c.param_index];
        p = static_cast<uint8_t>(std::min(p * 10 + (ch - '0'), 255));
        return;
    }
    if (ch == ';') {
        if (++c.param_index >= 10) {
            end_sequence();
            return;
        }
        c.params[c.param_index] = 0;
        return;
    }
    run_final(ch);
}

}  // namespace

void open_local_console(int16_t default_colour) {
    LocalConsole& c = con();
    c.attribute = static_cast<uint16_t>(default_colour);
    int row = 0;
    int col = 0;
    video_get_cursor(row, col);
    set_cursor(row, col);
    // The cell screen is a colour screen that needs no retrace wait, and no
    // multitasker keeps a shadow of it.
    c.crtc_port = 0x3D4;
    c.video_segment = 0xB800;
    c.no_retrace_wait = true;
}

bool local_write_char(uint8_t ch) {
    LocalConsole& c = con();
    if (c.in_escape) {
        parse_escape(ch);
        return true;
    }
    switch (ch) {
        case 0x1B:
            c.in_escape = true;
            c.param_index = 0;
            c.params[0] = 0;
            c.params[1] = 0;
            c.seen_bracket = false;
            return true;
        case '\t': {
            const int blanks = 8 - c.cursor_col % 8;
            for (int i = 0; i < blanks; ++i)
                write_character(' ');
            return true;
        }
        case 0x0C:
            clear_window_home();
            return true;
        default:
            write_character(ch);
            move_hardware_cursor();
            return false;
    }
}

void set_local_cursor_shape() {
    if (con().crtc_port == 0x3D4)
        video_set_cursor_shape(6, 7);
    else
        video_set_cursor_shape(12, 13);
}

void show_cursor() {
    set_local_cursor_shape();
    con().cursor_visible = true;
    video_set_cursor(con().cursor_row, con().cursor_col);
}

void hide_cursor() {
    video_set_cursor_shape(CURSOR_HIDDEN_BIT, 0);
    con().cursor_visible = false;
}

void clear_local_window() {
    video_scroll_up(0, 0x07, 0, 0, LAST_WINDOW_ROW, LAST_COL);
    video_set_cursor(0, 0);
}

void clear_local_screen() {
    video_scroll_up(0, 0x07, 0, 0, LAST_SCREEN_ROW, LAST_COL);
    video_set_cursor(0, 0);
}

void local_tone(int /*frequency_hz*/, int ticks) {
    // The sysop's terminal has a bell rather than a speaker: one ring per
    // tone, lasting as long as the tone would.
    video_bell();
    if (ticks > 0) wait_ticks(static_cast<uint16_t>(std::min(ticks, 0xFFFF)));
}

void set_colour_enabled(bool on) {
    con().colour_enabled = on;
}

void set_local_attribute(uint16_t attribute) {
    con().attribute = attribute;
}

void begin_status_drawing() {
    con().status_drawing = true;
}

void end_status_drawing() {
    con().status_drawing = false;
}

}  // namespace quill
