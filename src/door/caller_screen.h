// The caller's screen size, and what the door's 80-column screens make of it.
#pragma once

namespace quill {

// The screens are laid out for this many columns.
inline constexpr int SCREEN_WIDTH = 80;

// Where the size comes from: the drop file's, else what the line learns
// (telnet's window size, the terminal probe's answer).
struct CallerScreenState {
    bool taken = false;         // the opening has looked
    bool follows_line = false;  // the drop file told nothing: the line's size, as it changes
};

// Into the session's screen_columns and screen_rows when the drop file gave
// none, once the line is open: what the line already carries is read first.
void take_caller_screen_size();
// Again, once taken: a window the caller resizes is followed.
void follow_caller_screen_size();
// The caller's screen is known to be narrower than the screens.
bool caller_screen_too_narrow();
// The frames place each of their rows (the caller's width, followed first,
// is known and not SCREEN_WIDTH); otherwise they count on the terminal's wrap
// at column 80.
bool frames_placed();

}  // namespace quill
