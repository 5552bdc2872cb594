// DOOR32.SYS, the 11-line drop file that BBS software of today hands a native
// door, read into a plain record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dropfile/drop_lines.h"
#include "model/drop_file_record.h"

namespace quill {

// Comm type 0 is the caller on the door's standard input and output (the
// handle on line 2 is never used then); 1 a serial line; 2 a telnet socket.
enum Door32CommType : int { DOOR32_STDIO = 0, DOOR32_SERIAL = 1, DOOR32_TELNET = 2 };

struct Door32Sys {
    int comm_type = DOOR32_STDIO;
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

// What the file says of its caller, for the session.
DropFileRecord drop_file_record_of(const Door32Sys& file);

}  // namespace quill
