#include "door/terminal_output.h"

#include <cstring>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "model/door_session.h"

namespace quill {

OutputMode output_mode() {
    // Until the opening shows the door, only the local console sees it.
    const DoorSession& s = door_run().session;
    if (!door_run().caller_shown || s.local_mode) return OUTPUT_LOCAL;
    return s.ansi_enabled ? OUTPUT_ANSI : OUTPUT_ASCII;
}

void set_output_mode() {
    door_run().caller_shown = true;
    set_colour_enabled(door_run().session.ansi_enabled);
}

void local_write_text(const char* text) {
    // The local console alone reads no output mode: only its colour is lent,
    // and the session's mode and colour are put back after.
    set_colour_enabled(true);
    for (const char* p = text; *p != '\0'; ++p)
        local_write_char(static_cast<uint8_t>(*p));
    set_output_mode();
}

void put_text(const char* text) {
    if (text == nullptr || *text == '\0') return;
    const OutputMode mode = output_mode();
    for (const char* p = text; *p != '\0'; ++p) {
        const auto ch = static_cast<uint8_t>(*p);
        const bool taken = local_write_char(ch);
        if (mode == OUTPUT_ASCII && !taken) port_send_byte(ch);
    }
    // The caller sees the string only once the sysop's screen shows all of it.
    if (mode == OUTPUT_ANSI) port_send_text(text);
}

void put_char(uint8_t ch) {
    const bool taken = local_write_char(ch);
    const OutputMode mode = output_mode();
    if (mode == OUTPUT_ANSI) {
        port_send_byte(ch);
    } else if (mode == OUTPUT_ASCII) {
        if (taken) return;
        port_send_byte(ch);
    }
    if (ch == '\n') end_of_line();
}

void put_ansi(const char* text) {
    if (door_run().session.ansi_enabled) put_text(text);
}

void show_text(const char* text, Bell bell, LineEnd end) {
    put_text(text);
    if (end == END_LINE) new_lines(1);
    // The bell bypasses the local console, so only a remote caller gets it, after any line end.
    if (bell == RING_BELL && !door_run().session.local_mode) port_send_byte(0x07);
}

// The body runs before the test, so a count of zero or less still gives one line.
void new_lines(int count) {
    do {
        put_text("\r\n");
        end_of_line();
        --count;
    } while (count > 0);
}

void clear_screen() {
    if (!door_run().session.local_mode) {
        if (door_run().session.ansi_enabled)
            port_send_text("\x1b[2J");
        else
            port_send_byte(0x0C);
    }
    local_write_text("\x1b[2J");
}

// Each round steps back, blanks the cell and steps back again, so a count of 3 moves the cursor
// three columns left.
void erase_chars(int count) {
    for (int i = 0; i < count; ++i)
        put_text("\b \b");
}

}  // namespace quill
