// `quill --check CONFIG.FIL [switches]`: what a run started the same way
// would find, checked without running it. It reads the configuration and the
// drop file the run would read, tells what the door takes from them, and
// checks every place a draft is stored and every screen file, writing and
// deleting nothing of the BBS's and opening no caller line.
#pragma once

#include <string>

#include "dropfile/drop_file_search.h"
#include "model/door_session.h"
#include "model/run_options.h"

namespace quill {

// The drop file the run would read (none with /L, which takes the local
// defaults), applied to the session as the opening applies it; the file is
// only read.
DropFileReading read_run_drop_file(const RunOptions& options, DoorSession& session);

// argv[1] is "--check"; the status: 0 when every check passed, 1 otherwise.
int run_check_command(int argc, char** argv);

}  // namespace quill
