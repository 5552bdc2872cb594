// Which drop file a run reads, and what it says: the one search the door's
// opening and `quill --check` share. Reading changes nothing: no session, no
// port, no file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "dropfile/bbsdev_file.h"
#include "dropfile/chain_file.h"
#include "dropfile/door32_file.h"
#include "dropfile/door_sys_file.h"
#include "dropfile/dorinfo_file.h"
#include "dropfile/drop_lines.h"

namespace quill {

struct DoorSession;

enum class DropFileKind : uint8_t { none, door_sys, door32_sys, bbsdev_drp, dorinfo, chain_txt };

// The file's name as the sysop knows it ("DOOR.SYS", ...); "none".
const char* drop_file_kind_name(DropFileKind kind);

struct DropFileReading {
    DropFileKind kind = DropFileKind::none;
    std::string path;  // the file that was read (or refused)
    // Its record; std::monostate when there is none or it was refused.
    std::variant<std::monostate, DoorSys, Door32Sys, BbsDevDrp, DorInfo, ChainTxt> record;
    // The file is there but must not be used: the run ends (see notes).
    bool refused = false;
    DropFileNotes notes;
};

// What the search needs besides the session: the environment's BBSDEV_DRP
// (or null), whether QUILL_LINE names the caller's line, and the clock.
struct DropFileSearch {
    const char* bbsdev_path = nullptr;
    bool line_named = false;
    int64_t now_unix_seconds = 0;
};

// The search as the run makes it, from the process's environment and the
// given clock.
DropFileSearch drop_file_search_from_environment(int64_t now_unix_seconds);

// In this order, the first that is there: the file $BBSDEV_DRP names, then in
// the BBS directory (any case) DOOR.SYS, DOOR32.SYS, BBSDEV.DRP, DORINFOx.DEF
// (x the configured node, else 1), CHAIN.TXT. A file that is there but cannot
// be read is noted and the search goes on.
DropFileReading read_drop_files(const DoorSession& config, const DropFileSearch& search);

}  // namespace quill
