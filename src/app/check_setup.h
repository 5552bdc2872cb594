// `quill --check CONFIG.FIL [switches]`: what a run started the same way
// would find, checked without running it. It reads the configuration and the
// drop file the run would read, tells what the door takes from them, and
// checks every place a draft is stored and every screen file, writing and
// deleting nothing of the BBS's and opening no caller line.
#pragma once

#include <string>

#include "model/door_session.h"
#include "model/run_options.h"

namespace quill {

struct DropFileNotes;

// The drop file the run would read (none with /L, which takes the local
// defaults), read into the session as the opening applies it; the file is
// only read. path names it; empty when there is none to read.
struct RunDropFile {
    bool found = false;
    std::string path;
};
RunDropFile read_run_drop_file(const RunOptions& options, DoorSession& session,
                               DropFileNotes& notes);

// argv[1] is "--check"; the status: 0 when every check passed, 1 otherwise.
int run_check_command(int argc, char** argv);

}  // namespace quill
