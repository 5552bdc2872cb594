#include "door/keyboard_input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "host/console/local_keyboard.h"
#include "host/os/idle.h"
#include "model/door_session.h"
#include "pc/pc_bus.h"

namespace quill {

namespace {

constexpr uint16_t KEY_BACKSPACE = 0x08;
constexpr uint16_t KEY_CR = 0x0D;
constexpr uint16_t KEY_CTRL_K = 0x0B;
constexpr uint16_t KEY_CTRL_X = 0x18;
constexpr uint16_t KEY_DEL = 0x7F;

// The longest idle turn of a key loop. A prompt always has its inactivity
// timer within 241 seconds; a chat, which has none, still looks round
// every five minutes.
constexpr int64_t LONGEST_YIELD_MS = 300'000;

// A version to report for the host's scheduler: the door only asks whether
// there is one.
constexpr uint16_t HOST_SCHEDULER_VERSION = 0x0100;

// The local keys that end_of_line serves during output: Home, End, PgUp,
// PgDn and F1 to F10.
bool served_during_output(uint16_t key) {
    if (key < KEY_EXTENDED) return false;
    uint16_t scan = key - KEY_EXTENDED;
    return scan == 0x47 || scan == 0x4F || scan == 0x51 || scan == 0x49 ||
           (scan >= 0x3B && scan <= 0x44);
}

// Backspace, or DEL, which most terminals send for it.
bool is_backspace(uint16_t ch) {
    return ch == KEY_BACKSPACE || ch == KEY_DEL;
}

void clear_chat_word() {
    std::memset(door_run().input.chat_word, 0, sizeof door_run().input.chat_word);
}

// A sysop key for the status line or a function key takes effect during
// long output; any other key stays for the next prompt. A visit that ends in
// a redraw (a chat, the shell) leaves it to the next prompt.
void serve_sysop_output_key() {
    LocalKeyboard* keyboard = local_keyboard();
    if (keyboard != nullptr && keyboard->key_waiting() &&
        served_during_output(keyboard->peek_key()) && get_key() == KEY_REDRAW) {
        door_run().input.redraw_pending = true;
    }
}

}  // namespace

int serve_send_wait() {
    // The end's own texts start nothing else: they only wait, within the
    // end's deadline.
    if (door_run().time_watch.leaving) return -1;
    run_due_timers(TimerWaits::key_waits);
    serve_sysop_output_key();
    const int64_t due = ms_until_timer(TimerWaits::key_waits);
    return due < 0 ? -1 : static_cast<int>(std::min<int64_t>(due, INT32_MAX));
}

uint16_t wait_for_key() {
    for (;;) {
        // A moment that has come (the warning, say) goes before a key typed
        // ahead of it.
        run_due_timers(TimerWaits::key_waits);
        watch_caller_line();
        if (door_run().input.redraw_pending) {
            door_run().input.redraw_pending = false;
            return KEY_REDRAW;
        }
        const uint16_t key = get_key();
        // One redraw serves a shell begun at a line's end inside a chat too.
        if (key == KEY_REDRAW) door_run().input.redraw_pending = false;
        if (key != KEY_NONE) return key;
        yield_time_slice();
    }
}

void line_input(TextRef buf, const std::function<void()>& redraw) {
    put_ansi(SGR_BRIGHT_WHITE);
    show_cursor();
    std::size_t limit = buf.size();
    mark_activity();
    std::size_t pos = 0;
    for (;;) {
        uint16_t key = wait_for_key();
        if (key == KEY_STATUS_CHANGED) {
            put_ansi(SGR_BRIGHT_WHITE);
        } else if (key == KEY_REDRAW) {
            // The visit is no answer: the screen and the question come
            // again, with what was typed before it.
            if (redraw) {
                redraw();
            } else {
                new_lines(1);
            }
            put_ansi(SGR_BRIGHT_WHITE);
            put_text(std::string(buf.data, pos).c_str());
            mark_activity();
        } else if (is_backspace(key)) {
            if (pos > 0) {
                erase_chars(1);
                --pos;
                buf.data[pos] = ' ';
            }
        } else if (key == KEY_CR) {
            break;
        } else if (key >= 0x20 && key <= 0x7E && pos <= limit && pos < buf.capacity) {
            // The limit admits one character more than the initial length,
            // but never more than the buffer holds.
            buf.data[pos] = static_cast<char>(key);
            put_char(static_cast<uint8_t>(key));
            ++pos;
            if (pos > limit) buf.data[pos] = '\0';
        }
    }
    trim_trailing_blanks(buf.data);
    new_lines(1);
}

void blank_fill(TextRef buf, int size) {
    std::size_t blanks = size > 1 ? static_cast<std::size_t>(size - 1) : 0;
    if (blanks > buf.capacity) blanks = buf.capacity;
    std::memset(buf.data, ' ', blanks);
    buf.data[blanks] = '\0';
}

char* trim_trailing_blanks(char* str) {
    std::size_t n = std::strlen(str);
    while (n > 0 && str[n - 1] == ' ')
        str[--n] = '\0';
    return str;
}

void press_any_key() {
    constexpr const char* PROMPT =
        "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";
    put_text(PROMPT);
    port_purge_input();
    mark_activity();
    for (;;) {
        const uint16_t key = wait_for_key();
        if (key == KEY_REDRAW) {
            // The visit moved the screen on: the prompt comes again below it.
            put_text(PROMPT);
            continue;
        }
        if ((key >= 0x20 && key <= 0x7E) || key == KEY_CR || key == KEY_CTRL_X ||
            key == KEY_CTRL_K) {
            break;
        }
    }
    if (door_run().session.ansi_enabled) {
        put_ansi("\x1b[28D\x1b[K");
    } else {
        erase_chars(28);
    }
    put_ansi(SGR_BRIGHT_YELLOW);
}

void end_of_line() {
    ++door_run().input.line_count;
    serve_sysop_output_key();
    if (door_run().input.line_count < door_run().session.page_length) return;
    door_run().input.line_count = 0;
    if (door_run().session.page_length == 0) door_run().input.non_stop = true;
    if (door_run().input.non_stop && port_peek_input() != 0) {
        uint16_t key = get_key();
        if (key == KEY_CTRL_K || key == KEY_CTRL_X) door_run().input.non_stop = false;
    }
    if (door_run().input.non_stop) {
        check_time_left();
        return;
    }
    mark_activity();
}

uint16_t detect_desqview() {
    // On this platform the multitasker is the host's scheduler, and it is
    // always there to take the rest of a time slice.
    door_run().input.desqview_present = true;
    return HOST_SCHEDULER_VERSION;
}

void yield_time_slice() {
    // Input already waiting (a burst the poll dropped a NUL of, say) is taken
    // at once: sleeping here would cost a whole slice per byte.
    if ((!door_run().session.local_mode && !port_rx_empty()) || local_key_waiting()) return;
    // A waiting door sleeps until the caller or the sysop types, or until
    // the nearest timer of the run, whose callbacks then run here. The
    // host's scheduler is always present, so this also holds before the
    // door opening has detected it.
    const int64_t due = ms_until_timer(TimerWaits::key_waits);
    bus_idle(static_cast<int>(due < 0 ? LONGEST_YIELD_MS : std::min(due, LONGEST_YIELD_MS)));
    run_due_timers(TimerWaits::key_waits);
}

void start_chat_wrap(uint8_t width) {
    door_run().input.chat_width = width;
    door_run().input.chat_column = 0;
    door_run().input.chat_word_len = 0;
}

void chat_type_char(uint16_t ch) {
    if (door_run().input.chat_width != 0) {
        if (ch == ' ') {
            clear_chat_word();
            door_run().input.chat_word_len = 1;
            if (door_run().input.chat_column >= door_run().input.chat_width) {
                // A blank at the wrap column ends the line instead.
                door_run().input.chat_word_len = 0;
                ch = KEY_CR;
            }
        } else if (door_run().input.chat_word_len != 0 && !is_backspace(ch)) {
            // Keep the word (and the terminating zero) inside chat_word.
            if (door_run().input.chat_word_len <
                static_cast<int8_t>(sizeof door_run().input.chat_word)) {
                door_run().input.chat_word[door_run().input.chat_word_len - 1] =
                    static_cast<char>(ch);
                ++door_run().input.chat_word_len;
            }
        }
    }
    if (!is_backspace(ch)) {
        if (door_run().input.chat_width != 0 &&
            door_run().input.chat_column >= door_run().input.chat_width && ch != KEY_CR) {
            if (door_run().input.chat_word_len == 0) {
                clear_chat_word();
                door_run().input.chat_word[0] = static_cast<char>(ch);
            }
            chat_wrap_word();
        } else {
            put_char(static_cast<uint8_t>(ch));
            ++door_run().input.chat_column;
        }
    }
    if (is_backspace(ch)) {
        if (door_run().sysop.in_chat && door_run().input.chat_column > 0) {
            erase_chars(1);
            --door_run().input.chat_column;
            if (door_run().input.chat_word_len > 0) --door_run().input.chat_word_len;
        }
    }
    if (ch == KEY_CR) {
        put_char('\n');
        door_run().input.chat_column = 0;
        door_run().input.chat_word_len = 0;
        clear_chat_word();
    }
}

void chat_wrap_word() {
    // The word's characters already on the screen (all but the new one) and
    // the blank before it come off the old line.
    if (door_run().input.chat_word_len > 1) erase_chars(door_run().input.chat_word_len - 1);
    put_text("\r\n");
    put_text(door_run().input.chat_word);
    ++door_run().input.line_count;
    door_run().input.chat_column = static_cast<int8_t>(std::strlen(door_run().input.chat_word));
    door_run().input.chat_word_len = 0;
    clear_chat_word();
}

}  // namespace quill
