// What the environment says to one run, read once as the program starts
// (host/os/run_settings) and handed down as values to the parts that need
// them. An empty text is a variable unset or set to nothing: every setting
// reads the two alike.
#pragma once

#include <string>

namespace quill {

// The value of any variable, or nullptr when it is unset: for the names a
// configuration file's %NAME% gives, which only the file knows.
using EnvironmentLookup = const char* (*)(const char* name);

struct RunSettings {
    std::string line;         // QUILL_LINE: the caller's line, or empty for stdio
    std::string console;      // QUILL_CONSOLE: none or stdio
    std::string telnet;       // QUILL_TELNET: 1, 0 or empty
    std::string terminal;     // QUILL_TERMINAL: cp437, utf8, auto or empty
    std::string exit_status;  // QUILL_EXIT_STATUS: door, zero or empty
    std::string run_dir;      // QUILL_RUN_DIR
    std::string runtime_dir;  // XDG_RUNTIME_DIR
    std::string node;         // QUILL_NODE
    std::string minutes;      // QUILL_MINUTES
    std::string bbsdev_drp;   // BBSDEV_DRP: the drop file the BBS names for this run
    std::string comspec;      // COMSPEC, then SHELL: the sysop's shell
    std::string shell;
    EnvironmentLookup lookup = nullptr;  // nullptr: every other name is unset
};

}  // namespace quill
