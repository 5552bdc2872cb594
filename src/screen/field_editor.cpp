#include "screen/field_editor.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "model/door_session.h"

namespace quill {

namespace {

constexpr uint16_t KEY_BACKSPACE = 0x08;
constexpr uint16_t KEY_ENTER = 0x0D;

bool is_placeholder(char m) {
    return m == '9' || m == 'A' || m == 'a' || m == 'X' || m == 'x';
}

bool mask_accepts(char m, uint16_t key) {
    if (key < 0x20 || key > 0x7E) return false;
    const char c = static_cast<char>(key);
    switch (m) {
        case '9':
            return c >= '0' && c <= '9';
        case 'A':
        case 'a':
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '\'' ||
                   c == ':' || c == ';' || c == '.';
        case 'X':
        case 'x':
            return true;
        default:
            return false;
    }
}

// Moves the cursor k columns left without erasing: one cursor-left sequence
// per column for ANSI and RIP terminals, one backspace per column otherwise.
void step_back(std::size_t k) {
    if (k == 0) return;
    std::string steps;
    for (std::size_t i = 0; i < k; ++i)
        steps += door_run().session.ansi_enabled ? "\x1b[1D" : "\b";
    put_text(steps.c_str());
}

void erase_left() {
    put_text("\b \b");
}

// The editable area: n positions, the placeholders among them from first to
// last. A mask with no placeholder there leaves first past last, so only
// Enter does anything.
struct FieldArea {
    std::size_t n;
    std::size_t first;
    std::size_t last;
};

FieldArea field_area(const char* value, const char* mask) {
    const std::size_t value_len = std::strlen(value);
    const std::size_t mask_len = std::strlen(mask);
    FieldArea area{value_len < mask_len ? value_len : mask_len, 0, 0};
    area.first = area.n;
    for (std::size_t i = 0; i < area.n; ++i) {
        if (!is_placeholder(mask[i])) continue;
        if (area.first == area.n) area.first = i;
        area.last = i;
    }
    if (area.first == area.n) area.last = 0;
    return area;
}

// Runs the keys until Enter; returns where the cursor stands in the field.
std::size_t run_key_loop(char* value, const char* mask) {
    const FieldArea area = field_area(value, mask);
    const bool has_placeholder = area.first < area.n;
    std::size_t pos = area.first;
    mark_activity();
    for (;;) {
        const uint16_t key = wait_for_key();
        if (key == KEY_STATUS_CHANGED) {
            put_ansi(SGR_BRIGHT_WHITE);
        } else if (key == KEY_BACKSPACE) {
            if (!has_placeholder || pos <= area.first) continue;
            --pos;
            while (!is_placeholder(mask[pos])) {
                step_back(1);
                --pos;
            }
            erase_left();
            value[pos] = ' ';
        } else if (key == KEY_ENTER) {
            return pos;
        } else if (has_placeholder && pos <= area.last && mask_accepts(mask[pos], key)) {
            value[pos] = static_cast<char>(key);
            std::string echo(1, value[pos]);
            ++pos;
            // Jump over the literals inside the field, as the dashes of a phone number.
            while (pos < area.last && !is_placeholder(mask[pos])) {
                echo += value[pos];
                ++pos;
            }
            put_text(echo.c_str());
        }
        // Anything else is dropped: no echo, no sound.
    }
}

}  // namespace

void edit_field(TextRef value, const char* mask, FieldValidator rule) {
    char* text = value.data;
    put_ansi(SGR_BRIGHT_WHITE);
    hide_cursor();

    // Show the current value with the mask's literals in place.
    std::string shown;
    for (std::size_t i = 0; mask[i] != '\0' && text[i] != '\0'; ++i) {
        if (!is_placeholder(mask[i])) text[i] = mask[i];
        shown += text[i];
    }
    put_text(shown.c_str());
    step_back(shown.size());
    show_cursor();

    for (;;) {
        // Pass over the leading literals to the first placeholder.
        std::string leading;
        for (std::size_t i = 0; mask[i] != '\0' && text[i] != '\0' && !is_placeholder(mask[i]); ++i)
            leading += text[i];
        put_text(leading.c_str());

        const std::size_t pos = run_key_loop(text, mask);
        if (rule == nullptr || rule(text) == 0) break;
        // Rejected: back to the start of the field, the old text stays to be typed over.
        step_back(pos);
    }
    new_lines(1);
}

void pad_field(TextRef str, unsigned width) {
    const std::size_t w = width < str.capacity ? width : str.capacity;
    std::size_t len = std::strlen(str.data);
    if (len > w) len = w;
    for (std::size_t i = len; i < w; ++i)
        str.data[i] = ' ';
    str.data[w] = '\0';
}

void field_beep() {
    if (door_run().session.page_bell) {
        local_tone(1000, 3);
        local_tone(500, 3);
    }
    if (!door_run().session.local_mode) port_send_byte(0x07);
}

}  // namespace quill
