// CHAIN.TXT, the drop file of the WWIV family, read into a plain record. Its
// packages agree on lines 1 to 16 and differ after them (a second log name on
// line 20 or not), so only those lines are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dropfile/drop_lines.h"
#include "model/drop_file_record.h"

namespace quill {

struct ChainTxt {
    std::optional<int32_t> user_number;
    std::string handle, real_name;
    std::optional<int16_t> columns, rows;
    std::optional<int16_t> security_level;
    std::optional<bool> ansi;    // line 14: 1 or 0
    std::optional<bool> remote;  // line 15: 0 is a local run
    std::optional<int32_t> seconds_left;
    int lines_read = 0;
};

inline constexpr int CHAIN_LINES = 16;
inline constexpr const char* CHAIN_FILE_NAME = "CHAIN.TXT";

ChainTxt parse_chain_txt(std::string_view text, DropFileNotes& notes);

// What the file says of its caller, for the session.
DropFileRecord drop_file_record_of(const ChainTxt& file);

}  // namespace quill
