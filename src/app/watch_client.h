// `quill --watch`: lists the nodes whose doors serve their console, and
// `quill --watch N` shows node N's console full-screen in this terminal and
// sends it the sysop's keys (Ctrl-] leaves it).
#pragma once

namespace quill {

// argv[1] is "--watch". Returns the process's exit status.
int run_watch_command(int argc, char** argv);

}  // namespace quill
