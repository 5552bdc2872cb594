#include "host/os/process_environment.h"

#include <cstdlib>

namespace quill {

namespace {

const char* process_variable(const char* name) {
    return std::getenv(name);
}

}  // namespace

RunSettings read_run_settings(EnvironmentLookup lookup) {
    const auto variable = [lookup](const char* name) {
        const char* value = lookup(name);
        return std::string(value != nullptr ? value : "");
    };
    RunSettings s;
    s.line = variable("QUILL_LINE");
    s.console = variable("QUILL_CONSOLE");
    s.telnet = variable("QUILL_TELNET");
    s.terminal = variable("QUILL_TERMINAL");
    s.exit_status = variable("QUILL_EXIT_STATUS");
    s.run_dir = variable("QUILL_RUN_DIR");
    s.runtime_dir = variable("XDG_RUNTIME_DIR");
    s.node = variable("QUILL_NODE");
    s.minutes = variable("QUILL_MINUTES");
    s.bbsdev_drp = variable("BBSDEV_DRP");
    s.comspec = variable("COMSPEC");
    s.shell = variable("SHELL");
    // The configuration's %NAME%s are the sysop's choice, known only once the
    // file is read; the door never changes its environment, so a look then
    // finds what was there at the start.
    s.lookup = lookup;
    return s;
}

RunSettings read_run_settings() {
    return read_run_settings(process_variable);
}

}  // namespace quill
