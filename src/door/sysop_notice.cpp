#include "door/sysop_notice.h"

#include <string>

#include "door/terminal_output.h"
#include "host/console/console_stream.h"
#include "host/os/system_log.h"

namespace quill {

void tell_sysop(const char* line) {
    local_write_text(("\r\n" + std::string(line) + "\r\n").c_str());
    // The sysop's own terminal shows the console; anywhere else the note goes
    // to standard error (unless that may be the caller's) and the system log.
    if (stdio_owner() == StdioOwner::SYSOP) {
        log_sysop_note(line);
    } else {
        sysop_error_note("%s\n", line);
    }
}

}  // namespace quill
