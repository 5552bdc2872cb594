#include "screen/field_editor.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "door/caller_keys.h"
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
constexpr uint16_t KEY_DEL = 0x7F;  // the backspace of most terminals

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

// Where the key loop stopped: at Enter, or when a chat or the sysop's shell
// took the screen.
struct KeyLoopEnd {
    std::size_t pos;
    bool redraw;
};

// Echoes the value from pos up to (not including) to: the cursor moves
// right over what is there, literals included.
void echo_span(const char* value, std::size_t pos, std::size_t to) {
    if (to > pos) put_text(std::string(value + pos, to - pos).c_str());
}

// The cursor's place after a key at pos: over the literals that follow, as
// typing leaves it (so the dashes of a phone number are jumped).
std::size_t past_literals(const char* mask, const FieldArea& area, std::size_t pos) {
    while (pos < area.last && !is_placeholder(mask[pos]))
        ++pos;
    return pos;
}

// Moves the cursor from pos to to, echoing rightwards and stepping back
// leftwards; returns to.
std::size_t move_cursor(const char* value, std::size_t pos, std::size_t to) {
    if (to > pos) echo_span(value, pos, to);
    if (to < pos) step_back(pos - to);
    return to;
}

// The placeholder before pos (pos itself when there is none).
std::size_t placeholder_before(const char* mask, const FieldArea& area, std::size_t pos) {
    if (pos <= area.first) return pos;
    std::size_t p = pos - 1;
    while (!is_placeholder(mask[p]))
        --p;
    return p;
}

// Just after the last character that is not a blank, or the field's start.
std::size_t end_of_text(const char* value, const char* mask, const FieldArea& area) {
    for (std::size_t p = area.last + 1; p > area.first; --p)
        if (is_placeholder(mask[p - 1]) && value[p - 1] != ' ')
            return p > area.last ? p : past_literals(mask, area, p);
    return area.first;
}

// Removes the character under the cursor: the placeholders after it shift
// left and the last one becomes a blank; the cursor stays.
void delete_at(char* value, const char* mask, const FieldArea& area, std::size_t pos) {
    std::size_t to = pos;
    for (std::size_t from = pos + 1; from <= area.last; ++from) {
        if (!is_placeholder(mask[from])) continue;
        value[to] = value[from];
        to = from;
    }
    value[to] = ' ';
    echo_span(value, pos, area.last + 1);
    step_back(area.last + 1 - pos);
}

// Runs the keys until Enter or the end of a visit, from the field's start or
// (after a visit) from resume, where the cursor is taken first.
KeyLoopEnd run_key_loop(char* value, const char* mask, std::size_t resume) {
    const FieldArea area = field_area(value, mask);
    const bool has_placeholder = area.first < area.n;
    std::size_t pos = area.first;
    if (resume > pos && resume <= area.last + 1) pos = move_cursor(value, pos, resume);
    mark_activity();
    for (;;) {
        const uint16_t key = wait_for_key();
        if (key == KEY_STATUS_CHANGED) {
            put_ansi(SGR_BRIGHT_WHITE);
        } else if (key == KEY_REDRAW) {
            return {pos, true};
        } else if (key == KEY_ENTER) {
            return {pos, false};
        } else if (!has_placeholder) {
            continue;  // only Enter does anything
        } else if (key == KEY_BACKSPACE || key == KEY_DEL) {
            if (pos <= area.first) continue;
            --pos;
            while (!is_placeholder(mask[pos])) {
                step_back(1);
                --pos;
            }
            erase_left();
            value[pos] = ' ';
        } else if (key == CALLER_KEY_LEFT) {
            pos = move_cursor(value, pos, placeholder_before(mask, area, pos));
        } else if (key == CALLER_KEY_RIGHT) {
            if (pos <= area.last) pos = move_cursor(value, pos, past_literals(mask, area, pos + 1));
        } else if (key == CALLER_KEY_HOME) {
            pos = move_cursor(value, pos, area.first);
        } else if (key == CALLER_KEY_END) {
            pos = move_cursor(value, pos, end_of_text(value, mask, area));
        } else if (key == CALLER_KEY_DELETE) {
            if (pos <= area.last) delete_at(value, mask, area, pos);
        } else if (pos <= area.last && mask_accepts(mask[pos], key)) {
            value[pos] = static_cast<char>(key);
            const std::size_t next = past_literals(mask, area, pos + 1);
            echo_span(value, pos, next);
            pos = next;
        }
        // Anything else is dropped: no echo, no sound.
    }
}

// Shows the current value with the mask's literals in place, the cursor
// back at its start.
void show_field(char* text, const char* mask) {
    put_ansi(SGR_BRIGHT_WHITE);
    hide_cursor();
    std::string shown;
    for (std::size_t i = 0; mask[i] != '\0' && text[i] != '\0'; ++i) {
        if (!is_placeholder(mask[i])) text[i] = mask[i];
        shown += text[i];
    }
    put_text(shown.c_str());
    step_back(shown.size());
    show_cursor();
}

}  // namespace

void edit_field(TextRef value, const char* mask, FieldValidator rule,
                const std::function<void()>& redraw) {
    char* text = value.data;
    show_field(text, mask);

    std::size_t resume = 0;
    for (;;) {
        // Pass over the leading literals to the first placeholder.
        std::string leading;
        for (std::size_t i = 0; mask[i] != '\0' && text[i] != '\0' && !is_placeholder(mask[i]); ++i)
            leading += text[i];
        put_text(leading.c_str());

        const KeyLoopEnd end = run_key_loop(text, mask, resume);
        resume = 0;
        if (end.redraw) {
            // The visit is no answer: the screen and the question come
            // again, the field as it was left and the cursor where it was.
            if (redraw) {
                redraw();
            } else {
                new_lines(1);
            }
            show_field(text, mask);
            resume = end.pos;
            continue;
        }
        if (rule == nullptr || rule(text) == 0) break;
        // Rejected: back to the start of the field, the old text stays to be typed over.
        step_back(end.pos);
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
