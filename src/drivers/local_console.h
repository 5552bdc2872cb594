// The local screen the sysop watches: an 80 x 25 PC text screen with its own
// ANSI interpreter. Rows 1-23 are the door's scrolling window; rows 24 and 25
// belong to the status line.
#pragma once

#include <cstdint>

namespace quill {

struct LocalConsole {
    uint16_t attribute = 0x07;
    uint8_t cursor_row = 0;  // from 0
    uint8_t cursor_col = 0;
    uint16_t video_segment = 0xB800;
    uint16_t crtc_port = 0x3D4;
    bool no_retrace_wait = true;
    bool cursor_visible = false;
    bool colour_enabled = false;
    bool in_escape = false;
    bool seen_bracket = false;
    uint16_t param_index = 0;
    uint8_t params[10] = {};
    uint8_t saved_row = 0;
    uint8_t saved_col = 0;
    // Set while the sysop console draws the status line: the cursor may then
    // reach rows 24 and 25, and nothing scrolls.
    bool status_drawing = false;
};

// Starts in the session's default colour at the screen's cursor.
void open_local_console(int16_t default_colour);
// True when ch was taken as a control (ESC and the rest of its sequence, TAB,
// form feed) rather than written as a character.
bool local_write_char(uint8_t ch);
void show_cursor();
void hide_cursor();
void clear_local_window();
void clear_local_screen();
void local_tone(int frequency_hz, int ticks);
void set_colour_enabled(bool on);
// The attribute the next characters are written in.
void set_local_attribute(uint16_t attribute);
// Between these the status line is drawn: the cursor may reach rows 24 and
// 25, and nothing scrolls.
void begin_status_drawing();
void end_status_drawing();
void set_local_cursor_shape();

}  // namespace quill
