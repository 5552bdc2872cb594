#include "door/sysop_notice.h"

#include <string>

#include "door/door_run.h"
#include "door/terminal_output.h"
#include "host/console_stream.h"
#include "model/door_session.h"

namespace quill {

void tell_sysop(const char* line) {
    local_write_text(("\r\n" + std::string(line) + "\r\n").c_str());
    if (!door_run().session.local_mode && caller_line_on_stdio()) sysop_error_note("%s\n", line);
}

}  // namespace quill
