#include "door/sysop_console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "door/caller_keys.h"
#include "door/door_run.h"
#include "door/dos_shell.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "door/watch_server.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "host/console/local_keyboard.h"
#include "host/console/sysop_terminal.h"
#include "host/os/clock.h"
#include "host/os/idle.h"
#include "host/os/signals.h"
#include "model/ascii_case.h"
#include "model/door_session.h"
#include "pc/video_bios.h"

namespace quill {

namespace {

constexpr uint16_t KEY_ESCAPE = 0x1B;
constexpr uint16_t KEY_CTRL_K = 0x0B;
constexpr uint16_t KEY_CTRL_X = 0x18;

constexpr uint8_t STATUS_ATTRIBUTE = 0x70;  // black on light grey

// Row and first column of the status clock, counted from 1.
constexpr int CLOCK_ROW = 24;
constexpr int CLOCK_COLUMN = 75;

void format_time_of_day(char* dst) {
    LocalTime t = clock().local_time();
    std::snprintf(dst, 6, "%02u:%02u", static_cast<unsigned>(t.hour) % 100u,
                  static_cast<unsigned>(t.minute) % 100u);
}

// Someone sees the status line: the sysop's terminal draws it, or a watcher
// is served it; whoever has the sysop's keys looks at it too. Nobody else
// needs its clock kept.
bool status_clock_seen() {
    return sysop_terminal_active() || watcher_attached() || local_keyboard() != nullptr;
}

// The status clock's next redraw, a minute after the last (counted from the
// first drawing of the main page); none while another page is shown or
// nobody sees it, so that an idle door nobody watches never wakes for it.
void arm_status_clock() {
    SysopConsoleState& sysop = door_run().sysop;
    cancel_timer(sysop.clock_timer);
    sysop.clock_timer = 0;
    if (!sysop.status_main_shown) return;
    if (sysop.clock_first_poll) {
        sysop.clock_updated_at = watch_seconds();
        sysop.clock_first_poll = false;
    }
    if (!status_clock_seen()) return;
    sysop.clock_timer = add_timer((sysop.clock_updated_at + 60) * 1000, update_status_clock);
}

// The time of day rewritten in place on the main page.
void redraw_status_clock() {
    SysopConsoleState& sysop = door_run().sysop;
    sysop.clock_updated_at = watch_seconds();
    format_time_of_day(sysop.clock_text);
    begin_status_drawing();

    int row = 0;
    int col = 0;
    video_get_cursor(row, col);
    hide_cursor();
    // Character only, so each cell keeps its attribute and the colon blinks on.
    for (int i = 0; i < 5; ++i) {
        video_set_cursor(CLOCK_ROW - 1, CLOCK_COLUMN - 1 + i);
        video_write_char_only(static_cast<uint8_t>(sysop.clock_text[i]), 1);
    }
    video_set_cursor(row, col);
    show_cursor();
    end_status_drawing();
}

// A viewer that came sees the time of day now, whenever it was last drawn.
void catch_up_status_clock() {
    door_run().sysop.clock_timer = 0;
    if (!door_run().sysop.status_main_shown) return;
    redraw_status_clock();
    arm_status_clock();
}

uint16_t fold_letter(uint16_t ch) {
    if (!door_run().sysop.in_chat && ch < 0x80)
        return static_cast<uint8_t>(ascii_upper(static_cast<char>(ch)));
    return ch;
}

// The keyboard of a drop file's local mode may be the caller's, relayed by
// the BBS: the shell and the caller's time are the sysop's alone.
bool keyboard_is_sysops() {
    return !door_run().session.local_mode || door_run().local_by_sysop;
}

bool is_editing_key(uint16_t key) {
    switch (key) {
        case CALLER_KEY_HOME:
        case CALLER_KEY_LEFT:
        case CALLER_KEY_RIGHT:
        case CALLER_KEY_END:
        case CALLER_KEY_DELETE:
            return true;
        default:
            return false;
    }
}

uint16_t sysop_key(uint16_t key) {
    switch (key) {
        case PCKEY_F5:
            if (!keyboard_is_sysops()) return KEY_NONE;
            return dos_shell();
        case PCKEY_F8:
            // The run's end: its words wait no longer than the end's ten
            // seconds on a line that has stopped taking them.
            begin_leaving();
            new_lines(1);
            put_ansi("\x1b[0;1;31m");
            show_text("Returning You To The BBS", RING_BELL, END_LINE);
            leave_door(RunOutcome::returned_to_bbs, "the sysop ended the run (F8)");
        case PCKEY_F10:
            if (door_run().sysop.in_chat) return KEY_NONE;
            sysop_chat();
            return KEY_REDRAW;
        case PCKEY_HOME:
        case PCKEY_ALT_F1:
            draw_status_line(STATUS_MAIN);
            return KEY_STATUS_CHANGED;
        case PCKEY_END:
        case PCKEY_ALT_F2:
            draw_status_line(STATUS_KEYS);
            return KEY_STATUS_CHANGED;
        case PCKEY_PGDN:
        case PCKEY_ALT_F3:
            draw_status_line(STATUS_USER);
            return KEY_STATUS_CHANGED;
        case PCKEY_UP:
        case PCKEY_ALT_F8:
            if (keyboard_is_sysops()) adjust_time_left(5);
            return KEY_NONE;
        case PCKEY_DOWN:
        case PCKEY_ALT_F7:
            if (keyboard_is_sysops()) adjust_time_left(-5);
            return KEY_NONE;
        case PCKEY_CTRL_F10:
            return KEY_ANSWER_PAGE;
        default:
            return KEY_NONE;
    }
}

void write_status(const char* format, ...) __attribute__((format(printf, 1, 2)));
void write_status(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    local_write_text(line);
}

}  // namespace

bool local_key_waiting() {
    LocalKeyboard* keyboard = local_keyboard();
    return keyboard != nullptr && keyboard->key_waiting();
}

uint16_t read_local_key() {
    LocalKeyboard* keyboard = local_keyboard();
    return keyboard != nullptr ? keyboard->read_key() : static_cast<uint16_t>(KEY_NONE);
}

void watch_caller_line() {
    if (!door_run().session.local_mode) {
        // A caller who hangs up at a prompt sends nothing more: notice it at
        // the poll rather than only at the next send. Keys still waiting go first.
        if (port_rx_empty()) check_carrier();
    } else if (hangup_signalled()) {
        lost_carrier();  // a SIGHUP or SIGTERM in local mode ends the run the same way
    }
}

uint16_t get_key() {
    if (!door_run().session.local_mode && !port_rx_empty()) {
        // A caller key wins the poll; the sysop's key waits for the next.
        // It never goes to sysop_key: a caller's Home is not the sysop's.
        return fold_letter(read_caller_key());
    }
    if (!local_key_waiting()) return KEY_NONE;
    uint16_t key = read_local_key();
    if (key >= 1 && key <= 254) return fold_letter(key);
    // In a local run the keyboard is the caller's as well: its editing keys
    // edit the field; the status pages stay on Alt-F1 to Alt-F3 and PgDn.
    if (door_run().session.local_mode && is_editing_key(key)) return key;
    return sysop_key(key);
}

void draw_status_line(int page) {
    format_time_of_day(door_run().sysop.clock_text);
    begin_status_drawing();
    set_local_attribute(STATUS_ATTRIBUTE);
    local_write_text("\x1b[s");
    if (page == STATUS_MAIN || page == STATUS_KEYS || page == STATUS_USER ||
        (page == STATUS_MAIN_REFRESH && !door_run().sysop.status_main_shown)) {
        local_write_text("\x1b[24;1H\x1b[K\x1b[25;1H\x1b[K");
    }
    local_write_text("\x1b[24;1H");

    char speed[24];
    if (door_run().session.local_mode) {
        std::snprintf(speed, sizeof speed, "(Local)");
    } else if (door_run().session.connect_speed > 9600) {
        std::snprintf(speed, sizeof speed, "(%5ld)",
                      static_cast<long>(door_run().session.connect_speed));
    } else {
        std::snprintf(speed, sizeof speed, "(%4ld) ",
                      static_cast<long>(door_run().session.connect_speed));
    }

    if (page == STATUS_MAIN || page == STATUS_MAIN_REFRESH) {
        const char* clock_text = door_run().sysop.clock_text;
        write_status("%2d %s %13s:%-35s %s     %s  %c%c%s%c%s%c%c\r\n", door_run().session.node,
                     speed, DOOR_NAME, door_run().session.caller_name.c_str(),
                     door_run().session.rip_enabled ? "R" : " ", door_run().sysop.entry_clock,
                     clock_text[0], clock_text[1], "\x1b[30;47;5m", ':', "\x1b[0;30;47m",
                     clock_text[3], clock_text[4]);
        write_status(" %s  TO = %4ld    Level = %3d    U = %4ld    D = %4ld        [End]=Keys",
                     door_run().session.last_call_date.c_str(),
                     static_cast<long>(door_run().session.times_on),
                     door_run().session.security_level,
                     static_cast<long>(door_run().session.uploads),
                     static_cast<long>(door_run().session.downloads));
        door_run().sysop.status_main_shown = true;
    } else if (page == STATUS_KEYS) {
        local_write_text(
            "            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat\r\n");
        local_write_text(
            "          [Home] = User Info      [CF10] = Answer Page      [\x18\x19] = Time");
        door_run().sysop.status_main_shown = false;
    } else if (page == STATUS_USER) {
        char masked[sizeof door_run().session.password.buf];
        std::size_t n = door_run().session.password.size();
        std::memset(masked, '*', n);
        masked[n] = '\0';
        write_status(" %-29s   Home : %-13s   Bus : %-13s\r\n", door_run().session.city.c_str(),
                     door_run().session.home_phone.c_str(), door_run().session.data_phone.c_str());
        write_status(" Pwrd : %-12s     Subscription : %s       Page : %d", masked,
                     door_run().session.expiration_date.c_str(), door_run().session.page_length);
        door_run().sysop.status_main_shown = false;
    }

    local_write_text("\x1b[u");
    end_status_drawing();
    set_local_attribute(static_cast<uint16_t>(door_run().session.default_colour));
    arm_status_clock();
}

void update_status_clock() {
    SysopConsoleState& sysop = door_run().sysop;
    if (!sysop.status_main_shown) return;
    if (watch_seconds() - sysop.clock_updated_at >= 60) redraw_status_clock();
    arm_status_clock();
}

void status_clock_viewers_changed() {
    SysopConsoleState& sysop = door_run().sysop;
    cancel_timer(sysop.clock_timer);
    sysop.clock_timer = 0;
    // Drawn at the next key wait, where the door's timers run, not in the
    // middle of whatever the wait that took the watcher was drawing.
    if (sysop.status_main_shown && status_clock_seen())
        sysop.clock_timer = add_timer(clock().monotonic_ms(), catch_up_status_clock);
}

void sysop_chat() {
    door_run().sysop.in_chat = true;
    start_chat_wrap(76);
    credit_chat_time(CHAT_STARTS);

    put_ansi(SGR_BRIGHT_GREEN);
    new_lines(2);
    show_text("Hi, This Is ", NO_BELL, SAME_LINE);
    show_text(door_run().session.sysop_name.c_str(), RING_BELL, END_LINE);
    new_lines(1);

    // The chat belongs to the keyboard that started it: when that keyboard
    // goes (a watcher that leaves), nobody is left to chat with the caller.
    LocalKeyboard* const chat_keyboard = local_keyboard();
    bool ended = false;
    while (!ended && local_keyboard() == chat_keyboard) {
        bool typed = false;
        if (local_key_waiting()) {
            typed = true;
            put_ansi(SGR_BRIGHT_GREEN);
            while (!ended && local_key_waiting()) {
                const uint16_t k = get_key();
                if (k == KEY_ESCAPE || k == KEY_CTRL_X) ended = true;
                if (k == KEY_ESCAPE || k == KEY_CTRL_X || k == KEY_CTRL_K) break;
                if (k == KEY_NONE || k >= KEY_EXTENDED) continue;  // no sysop key is typed
                chat_type_char(k);
            }
        }
        if (!ended && !door_run().session.local_mode && !port_rx_empty()) {
            typed = true;
            put_ansi(SGR_BRIGHT_WHITE);
            while (!ended && !port_rx_empty()) {
                // A lone Escape (the last byte of a burst) or Ctrl-X ends it;
                // the caller's cursor keys and other sequences type nothing.
                const uint16_t k = read_caller_key();
                if (k == KEY_ESCAPE || k == KEY_CTRL_X) ended = true;
                if (k == KEY_NONE || k >= KEY_EXTENDED || ended) continue;
                chat_type_char(k);
            }
        }
        // A keyboard that went while it was looked at must not be slept on.
        if (!typed && !ended && local_keyboard() == chat_keyboard) {
            // Nothing from either side: watch the line and give the time away.
            watch_caller_line();
            yield_time_slice();
        }
    }

    door_run().sysop.in_chat = false;
    mark_activity();
    credit_chat_time(CHAT_ENDS);
    put_ansi(SGR_BRIGHT_YELLOW);
}

void ignore_break_keys() {
    ignore_interrupt_signal();
}

void restore_break_keys() {
    restore_interrupt_signal();
}

}  // namespace quill
