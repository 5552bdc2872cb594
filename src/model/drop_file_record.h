// What a drop file says of the BBS's caller, in the one form every reader
// hands back, whichever file it read: a field the file gave is set, one it
// did not give is absent. The door's opening applies it to the session in
// one place (door/drop_file_session.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/calendar_date.h"

namespace quill {

struct DropFileRecord {
    // DOOR.SYS says all of a caller: what it does not give keeps the
    // session's values (name, city and password cleared first). Every other
    // file starts from the local defaults that fit a caller.
    bool keeps_session = false;

    // Local mode with the port, when the file says which: COM0 is local.
    std::optional<bool> local_mode;
    int16_t com_port = 0;  // 0 = COM1; taken with local_mode
    std::optional<int32_t> connect_speed;
    // The DTE rate; port_speed_is_connect_speed takes the connect speed instead.
    std::optional<int32_t> port_speed;
    bool port_speed_is_connect_speed = false;
    std::optional<int16_t> node;
    std::optional<bool> page_bell;

    std::optional<std::string> caller_name, city, home_phone, data_phone, password;
    std::optional<int16_t> security_level;
    std::optional<int32_t> times_on;
    std::optional<std::string> last_call_date;  // as the file wrote it
    std::optional<int16_t> entry_minutes;
    std::optional<bool> ansi, rip;
    std::optional<int16_t> page_length;
    std::optional<std::string> expiration_date;  // as the file wrote it
    std::optional<int32_t> user_record_number, uploads, downloads;
    // MM/DD/YY, or the line as written when it is no date; birth_date_full
    // is the whole date when the year had four digits.
    std::optional<std::string> birth_date;
    CalendarDate birth_date_full;
    std::optional<std::string> sysop_name;
    bool record_locking = false;
    std::optional<int16_t> default_colour;

    // The caller's socket handle, the line's encoding (LINE_ENCODING_*) and
    // the screen's size, from the files of today.
    std::optional<int> line_socket;
    std::optional<int> line_encoding;
    std::optional<int16_t> screen_columns, screen_rows;
};

}  // namespace quill
