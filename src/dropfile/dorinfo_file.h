// DORINFOx.DEF, the 13-line drop file of the older BBS packages, read into a
// plain record (x the node, DORINFO1.DEF on a single line).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dropfile/drop_lines.h"
#include "model/drop_file_record.h"

namespace quill {

struct DorInfo {
    std::string bbs_name, sysop_first, sysop_last;
    std::optional<bool> local_mode;  // line 4: COM0 is local
    int16_t com_port = 0;            // 0 = COM1
    std::optional<int32_t> baud;     // line 5: "38400 BAUD,N,8,1"
    std::string first_name, last_name, city;
    // Line 10: 0 ASCII, 1 ANSI, 2 ANSI (or Avatar: read as ANSI), 3 RIP.
    std::optional<int> graphics;
    std::optional<int16_t> security_level;
    std::optional<int16_t> minutes_left;
    int lines_read = 0;
};

inline constexpr int DORINFO_LINES = 13;

DorInfo parse_dorinfo(std::string_view text, std::string_view shown_as, DropFileNotes& notes);

// "DORINFOx.DEF" for node, x its number (DORINFO12.DEF for node 12, as BBSes
// on Linux write it); a node below 1 reads DORINFO1.DEF.
std::string dorinfo_file_name(int node);

// What the file says of its caller, for the session.
DropFileRecord drop_file_record_of(const DorInfo& file);

}  // namespace quill
