// The sysop's side: the key fetch that serves both sides, the status line,
// the chat and the break keys.
#pragma once

#include <cstdint>

#include "host/console/pc_keys.h"

namespace quill {

enum : uint16_t {
    KEY_NONE = 0,
    KEY_EXTENDED = 0x100,
    KEY_STATUS_CHANGED = 0xFFFE,
    // A chat or the sysop's shell has ended: it took the caller's screen, so
    // the prompt that was waiting draws its screen again and asks again. It
    // is no answer to that prompt.
    KEY_REDRAW = 0xFFFD,
    KEY_ANSWER_PAGE = PCKEY_CTRL_F10,
};

enum StatusPage : int {
    STATUS_MAIN = 0,
    STATUS_MAIN_REFRESH = 1,
    STATUS_KEYS = 2,
    STATUS_USER = 4
};

inline constexpr const char* DOOR_NAME = "QUILL v.D1";

struct SysopConsoleState {
    bool in_chat = false;
    bool status_main_shown = false;
    char clock_text[6] = {};
    char entry_clock[6] = {};
    int64_t clock_updated_at = 0;  // watch_seconds() of the last redraw
    bool clock_first_poll = true;
    int clock_timer = 0;  // the idle wait's timer for the next redraw; 0: none
};

// The next key of either side (a sysop key acted on), or KEY_NONE: it only
// reads; the watches and the status clock are timers of the key wait.
uint16_t get_key();
// A key wait's look at the line before it reads: a carrier that has gone
// (or, in local mode, a hang-up signal) ends the run.
void watch_caller_line();
uint16_t read_local_key();
bool local_key_waiting();
void draw_status_line(int page);
// The status clock's timer: once a minute while the main page is shown and
// someone sees it (the sysop's terminal or a watcher), the time of day
// rewritten in place.
void update_status_clock();
// A watcher came or went: one that came has the clock brought up to date at
// the next key wait and kept from then on; with nobody left, no timer.
void status_clock_viewers_changed();
void sysop_chat();
void ignore_break_keys();
void restore_break_keys();

}  // namespace quill
