// DOOR32.SYS, the 11-line drop file that BBS software of today hands a native
// door, read into a plain record; and the numbers of both drop files, which
// saturate at their field's limits instead of wrapping.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct DoorSession;

// What the sysop is told about a drop file: the file, the line and what was
// expected. Nothing of it reaches the caller.
struct DropFileNotes {
    std::vector<std::string> messages;
    void add(std::string_view file, int line, std::string_view what);
};

enum Door32CommType : int { DOOR32_LOCAL = 0, DOOR32_SERIAL = 1, DOOR32_TELNET = 2 };

struct Door32Sys {
    int comm_type = DOOR32_LOCAL;
    int64_t handle = -1;  // the comm or socket handle
    int32_t baud = 0;
    std::string bbs_name;
    int32_t user_record = 0;
    std::string real_name;
    std::string alias;
    int16_t security_level = 0;
    int16_t minutes_left = 0;
    int emulation = 0;  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics
    int16_t node = 0;
    int lines_read = 0;
};

inline constexpr int DOOR32_LINES = 11;

// The file's bytes as DOS text: CR LF or LF ends a line, Ctrl-Z ends the file.
// Short, long, binary or missing lines are noted and never overflow.
Door32Sys parse_door32_sys(std::string_view text, DropFileNotes& notes);

// Reads "DOOR32.SYS" (any case) in directory; false when there is none or it
// cannot be read (noted then).
bool read_door32_sys(std::string_view directory, Door32Sys& out, DropFileNotes& notes);

// Fills the session as DOOR.SYS would; fields DOOR32.SYS lacks get the
// local-mode defaults that fit a caller (and none that would pre-fill a draft).
void apply_door32_sys(const Door32Sys& record, DoorSession& session);

// A decimal number kept in a field of type T: values past its range stop at
// its smallest or largest value.
template <typename T>
T saturate_to(long long value) {
    if (value < static_cast<long long>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (value > static_cast<long long>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// The number at the start of text (blanks skipped; strtoll's rules, so a
// number too long for 64 bits stops at the 64-bit limits). false when text
// does not begin with one.
bool leading_number(const char* text, long long& value);

}  // namespace quill
