// The caller's terminal profile: cp437 sends the door's bytes as they are
// (ANSI-BBS terminals with a PC font); utf8 sends text as UTF-8 through the
// PC character table, homes the cursor after every clear (VT terminals do not)
// and takes the caller's UTF-8 back to PC bytes. auto asks the terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/line/layered_line.h"

namespace quill {

enum class TerminalProfile { CP437, UTF8, AUTO };

// QUILL_TERMINAL's value: unset or empty is cp437; false for anything unknown.
bool parse_terminal_profile(const char* value, TerminalProfile& out);

// Finds the clear ESC [ 2 J in the door's bytes, even split over calls.
class ClearWatch {
public:
    // True when b is the last byte of a clear.
    bool ends_clear(uint8_t b);

private:
    int matched_ = 0;  // bytes of ESC [ 2 J seen so far
};

// The door's PC bytes as UTF-8; every clear gets a home after it.
class Utf8Encoder {
public:
    void encode(const uint8_t* data, std::size_t n, std::string& out);

private:
    ClearWatch clears_;
};

// The caller's UTF-8 as PC bytes: a character the PC has becomes its byte,
// anything else (no PC glyph, malformed, overlong) is dropped whole.
class Utf8Decoder {
public:
    void decode(const uint8_t* data, std::size_t n, std::string& out);

private:
    char32_t code_ = 0;
    char32_t least_ = 0;  // smallest code point the sequence may encode
    int left_ = 0;        // continuation bytes still to come
};

// A cursor position report ESC [ row ; column R in text from `from` on.
struct CursorReport {
    int row = 0;
    int column = 0;
    std::size_t begin = 0;  // where it starts and ends in the text
    std::size_t end = 0;
};
bool find_cursor_report(std::string_view text, std::size_t from, CursorReport& out);

// What the profile does on a line.
struct ProfileSettings {
    bool utf8 = false;  // UTF-8 both ways (and a home after every clear)
    bool ansi = true;   // the caller's terminal takes escape sequences
    // Cursor reports that may still arrive (answers of a probe that ran out
    // of time): taken out of the caller's input when they come whole.
    int reports_due = 0;
    // PC bytes, but a terminal that leaves the cursor where it was on a
    // clear: every clear gets a home after it.
    bool home_after_clear = false;
    ScreenSize size;  // what the probe learnt of the caller's screen
};

class ProfileLine : public LayeredLine {
public:
    ProfileLine(std::unique_ptr<HostLine> inner, const ProfileSettings& settings);

    std::size_t read(uint8_t* buf, std::size_t max) override;
    void write(const uint8_t* data, std::size_t n) override;
    // An ANSI caller's terminal is left with its attributes reset.
    void restore() override;
    // A size the line below reports (telnet's, which follows the window)
    // comes before the probe's.
    ScreenSize screen_size() override;

private:
    ProfileSettings settings_;
    bool restored_ = false;
    Utf8Encoder encoder_;
    Utf8Decoder decoder_;
    ClearWatch clears_;
    std::string out_;
};

// The probe of QUILL_TERMINAL=auto: asks for the cursor after a clear made
// from 2;2 (so whatever the BBS did before proves nothing), after one
// two-byte UTF-8 character from the home position, and at the farthest
// corner; then homes the cursor. A terminal that moved one column for the
// character decodes UTF-8; the corner is the screen's size. At most
// timeout_ms; silence or any other answer means cp437. Bytes that arrive
// meanwhile never reach a prompt.
inline constexpr int PROBE_QUESTIONS = 3;
struct ProbeResult {
    TerminalProfile profile = TerminalProfile::CP437;
    int answers = 0;           // cursor reports received (0 to PROBE_QUESTIONS)
    bool clear_homes = false;  // the clear put the cursor at 1;1 (ANSI-BBS)
    ScreenSize size;           // 0 x 0 when the corner was not answered
};
ProbeResult probe_terminal(HostLine& line, int timeout_ms);

// The bytes the probe sends.
extern const char TERMINAL_PROBE[];

}  // namespace quill
