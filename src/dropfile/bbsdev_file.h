// BBSDEV.DRP, the 19-line UTF-8 drop file of BBS software of today, read into
// a plain record. Unlike the older files it is read strictly: a file that is
// not what it must be is refused whole, naming the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dropfile/drop_lines.h"
#include "model/drop_file_record.h"

namespace quill {

enum class BbsDevLine : uint8_t {
    local,     // no caller on a line: local mode with the file's caller
    stdio,     // the caller on the door's standard input and output
    socket,    // the caller on the socket descriptor of line 3
    hardware,  // a serial kind (serial, uart, fossil, ...): the line QUILL_LINE names
};

enum class BbsDevEncoding : uint8_t { cp437, utf8 };

struct BbsDevDrp {
    int version_minor = 0;
    BbsDevLine line = BbsDevLine::stdio;
    std::string line_kind;               // line 2 as written
    int socket = -1;                     // line 3, for a socket
    std::string alias;                   // line 4, in code page 437
    std::string user_key;                // line 5 as written
    std::optional<int32_t> user_number;  // line 5 when it is a decimal that fits
    int16_t columns = 0, rows = 0;       // 0: not given
    bool ansi = false, rip = false;
    std::string cterm_version;
    std::optional<int16_t> minutes_left;  // none: no forced logoff
    BbsDevEncoding encoding = BbsDevEncoding::cp437;
    std::string language, bbs_software, board_name;
    std::string sysop_name;  // in code page 437
    int16_t access_level = 0;
    int16_t node = 0;
    bool operator_display = false;
};

inline constexpr int BBSDEV_LINES = 19;
inline constexpr const char* BBSDEV_FILE_NAME = "BBSDEV.DRP";

// What the reading needs from the run: the clock (for the forced logoff) and
// whether QUILL_LINE names the caller's line (for a serial kind).
struct BbsDevContext {
    int64_t now_unix_seconds = 0;
    bool line_named = false;
};

// The file's bytes; nothing when it is refused, with the reason noted under
// the name `shown_as` and the line. Remarks that do not refuse it are noted
// too.
std::optional<BbsDevDrp> parse_bbsdev_drp(std::string_view text, const BbsDevContext& context,
                                          std::string_view shown_as, DropFileNotes& notes);

// The seconds since 1970 of an RFC 3339 UTC time ("2026-05-01T17:30:00Z",
// fractions of a second allowed); false for anything else.
bool parse_utc_time(std::string_view text, int64_t& seconds);

// What the file says of its caller, for the session: no forced logoff is as
// long as the door's minutes go.
DropFileRecord drop_file_record_of(const BbsDevDrp& file);

}  // namespace quill
