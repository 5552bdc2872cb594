// Which drop file a run reads, and what it says: the one search the door's
// opening and `quill --check` share. Reading changes nothing: no session, no
// port, no file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "dropfile/bbsdev_file.h"
#include "dropfile/chain_file.h"
#include "dropfile/door32_file.h"
#include "dropfile/door_sys_file.h"
#include "dropfile/dorinfo_file.h"
#include "dropfile/drop_lines.h"
#include "model/drop_file_record.h"
#include "model/run_settings.h"

namespace quill {

struct DoorSession;

enum class DropFileKind : uint8_t { none, door_sys, door32_sys, bbsdev_drp, dorinfo, chain_txt };

// The file's name as the sysop knows it ("DOOR.SYS", ...); "none".
const char* drop_file_kind_name(DropFileKind kind);

struct DropFileReading {
    DropFileKind kind = DropFileKind::none;
    std::string path;  // the file that was read (or refused)
    std::string name;  // its name as the notes show it ("DOOR.SYS", "DORINFO2.DEF")
    // What it says of the caller, whichever file it is; none when there is
    // no file or it was refused.
    std::optional<DropFileRecord> record;
    // The file is there but must not be used: the run ends (see notes).
    bool refused = false;
    DropFileNotes notes;
    // The minutes the file gives, when QUILL_MINUTES replaced them (the
    // session's opening sets it); 0 otherwise.
    int16_t file_minutes = 0;
    bool minutes_replaced = false;
};

// What the search needs besides the session: the environment's BBSDEV_DRP
// (or null), whether QUILL_LINE names the caller's line, and the clock; and
// what the sysop gives over the file: the node (--node or QUILL_NODE) and
// the caller's minutes (QUILL_MINUTES), 0 when not given.
struct DropFileSearch {
    const char* bbsdev_path = nullptr;
    bool line_named = false;
    int64_t now_unix_seconds = 0;
    int16_t node = 0;
    int16_t minutes = 0;
};

// The search as the run makes it, from the run's settings (bbsdev_path
// points into them) and the given clock; command_line_node (0 for none) wins
// over QUILL_NODE. A setting that is wrong counts as not given (the run has
// refused it).
DropFileSearch drop_file_search_from_environment(const RunSettings& settings,
                                                 int64_t now_unix_seconds,
                                                 int16_t command_line_node = 0);

// What is wrong with QUILL_NODE or QUILL_MINUTES, for the sysop; "" when
// both are unset or right.
std::string drop_file_settings_problem(const RunSettings& settings);

// The highest node number a sysop may give, and the most minutes.
inline constexpr int NODE_MAX = 32767;
inline constexpr int MINUTES_MAX = 1440;

// A node number as --node and QUILL_NODE take it (decimal, 1 to NODE_MAX);
// false for anything else.
bool read_node_number(std::string_view text, int16_t& node);

// The line that gives the caller's time in each file (0 for none).
int minutes_line(DropFileKind kind);

// In this order, the first that is there: the file $BBSDEV_DRP names, then in
// the BBS directory (any case) DOOR.SYS, DOOR32.SYS, BBSDEV.DRP, DORINFOx.DEF
// (x the node given, then 1), CHAIN.TXT. A file that is there but cannot be
// read is noted and the search goes on; one that names no caller is refused.
DropFileReading read_drop_files(const DoorSession& config, const DropFileSearch& search);

}  // namespace quill
