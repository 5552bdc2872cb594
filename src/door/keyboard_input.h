// Keystrokes into answers: line input, the any-key pause, the end-of-line
// hook, the idle yield and the chat's word-wrapping echo.
#pragma once

#include <cstdint>
#include <functional>

#include "model/fixed_text.h"

namespace quill {

struct KeyboardInputState {
    int16_t line_count = 0;
    bool non_stop = false;
    bool desqview_present = false;
    uint8_t chat_width = 0;
    int8_t chat_column = 0;
    int8_t chat_word_len = 0;
    char chat_word[90] = {};
    // A chat or a shell the sysop started while the door was writing (a key
    // served at a line's end): the next key wait draws its screen again.
    bool redraw_pending = false;
};

// The length of the string in buf on entry sets the limit (one more character
// than that is admitted, never more than the buffer holds).
// Polls get_key until it brings a key, running the timers that are due
// (the watches, the status clock), then watching the line, and giving up
// the time slice on every empty turn. KEY_REDRAW when a chat or the sysop's
// shell has taken the caller's screen since the last wait.
uint16_t wait_for_key();
// Backspace is 0x08 or DEL. A chat or the sysop's shell meanwhile is no
// answer: redraw puts the screen and the question back (without it, input
// goes on on a new line), and what was typed is shown again to go on with.
void line_input(TextRef buf, const std::function<void()>& redraw = {});
void blank_fill(TextRef buf, int size);
char* trim_trailing_blanks(char* str);
void press_any_key();
void end_of_line();
uint16_t detect_desqview();
// What a send that waits for the line to take more does meanwhile, as a key
// wait would but for the caller's keys: the due timers (the watches, which
// may end the run) and the sysop's keys that act during output. Answers the
// milliseconds until the nearest timer (-1: none); nothing once the run's
// end has begun.
int serve_send_wait();
// Gives the processor away until input arrives or the nearest timer of the
// idle wait is due, then runs the due timers' callbacks.
void yield_time_slice();
// The chat's word wrap at width columns, from the start of a line.
void start_chat_wrap(uint8_t width);
void chat_type_char(uint16_t ch);
void chat_wrap_word();

}  // namespace quill
