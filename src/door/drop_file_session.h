// The drop file's record applied to the session, and the local-mode defaults
// that fill what a file does not say.
#pragma once

#include "dropfile/drop_file_search.h"

namespace quill {

struct DoorSession;

// The fixed defaults of a local run.
void load_local_defaults_into(DoorSession& session);
// caller_name's first two words into first_name and last_name.
void split_caller_name(DoorSession& session);

// What the drop file says of its caller, applied to the session: the one
// place every file's fields reach it. DOOR.SYS's caller replaces the
// session's (name, city and password cleared first); the other files fill
// the session as DOOR.SYS would, and what they lack gets the local defaults
// that fit a caller (and none that would pre-fill a draft). The first and
// last name are split from the name.
void apply_drop_file_record(const DropFileRecord& record, DoorSession& session);

// The record the reading holds; false when it holds none (no file, or
// a refused one), the session unchanged then.
bool apply_drop_file(const DropFileReading& reading, DoorSession& session);

// After apply_drop_file, what the sysop gives over the file: the node when
// the file gives none (a node that differs from the file's is noted), and
// QUILL_MINUTES instead of the file's minutes. A file whose time is none
// (0 minutes or less) with no QUILL_MINUTES is noted: every caller would be
// told at once that the time has expired.
void apply_sysop_settings(const DropFileSearch& search, DropFileReading& reading,
                          DoorSession& session);

// The drop file as a run reads it (the run's settings, the node given on
// the command line, the clock), applied to session with the sysop's
// settings: the one reading the opening and `quill --check` share.
DropFileReading read_and_apply_drop_file(DoorSession& session, const RunSettings& settings,
                                         int16_t command_line_node, int64_t now_unix_seconds);

}  // namespace quill
