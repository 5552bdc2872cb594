// DOOR.SYS, the 52-line drop file of the BBS that starts the door, read line
// by line into a plain record. A field the file does not give (the file ends
// early, the line is empty or not a number) is absent in the record and
// leaves the session as it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dropfile/drop_lines.h"
#include "model/calendar_date.h"
#include "model/drop_file_record.h"

namespace quill {

struct DoorSys {
    // Line 1: COMn: (or COMn). COM0: is a local run with the drop file's caller.
    std::optional<bool> local_mode;
    int16_t com_port = 0;  // 0 = COM1, when not local
    std::optional<int32_t> connect_speed;
    std::optional<int16_t> node;
    // The DTE rate; "N" or 0 means the connect speed.
    std::optional<int32_t> port_speed;
    bool port_speed_is_connect_speed = false;
    std::optional<bool> page_bell;
    std::optional<std::string> caller_name, city, home_phone, data_phone, password;
    std::optional<int16_t> security_level;
    std::optional<int32_t> times_on;
    std::optional<std::string> last_call_date;
    std::optional<int16_t> entry_minutes;
    std::optional<std::string> graphics;  // "GR", "RIP" or anything else for none
    std::optional<int16_t> page_length;
    std::optional<std::string> expiration_date;
    std::optional<int32_t> user_record_number, uploads, downloads;
    // Line 32 as MM/DD/YY; the whole date when the year has four digits.
    std::optional<std::string> birth_date;
    CalendarDate birth_date_full;
    std::optional<std::string> sysop_name;
    bool record_locking = false;  // line 40 says Y
    std::optional<int16_t> default_colour;
    int lines_read = 0;
};

inline constexpr int DOOR_SYS_LINES = 52;
// The shortest DOOR.SYS that BBSes write ends after line 31; the fields
// after it keep their defaults.
inline constexpr int DOOR_SYS_REQUIRED_LINES = 31;

// The file's bytes as DOS text (CR LF or LF, Ctrl-Z ends it); each field is
// its own line, so an empty line never moves the next. What is wrong or out
// of range is noted by the line it is on.
DoorSys parse_door_sys(std::string_view text, DropFileNotes& notes);

// Reads "DOOR.SYS" (any case) in directory; nothing when it cannot be opened
// (noted, unless there is no such file).
std::optional<DoorSys> read_door_sys(std::string_view directory, DropFileNotes& notes);

// What the file says of its caller, for the session: every field the file
// gave, what it does not give keeping the session's values.
DropFileRecord drop_file_record_of(const DoorSys& file);

}  // namespace quill
