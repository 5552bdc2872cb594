// The caller's line as the run asks for it: QUILL_LINE's line, or the socket
// a DOOR32.SYS handed over; with telnet (QUILL_TELNET) and the terminal
// profile (QUILL_TERMINAL) on top when they apply.
#pragma once

#include <memory>
#include <string>

#include "host/line/host_line.h"
#include "model/port_settings.h"

namespace quill {

struct LineRequest {
    int socket_handle = -1;  // DOOR32.SYS comm type 2: the caller's socket
    bool ansi = true;        // the caller's terminal takes escape sequences
    // What the drop file asks for (LineEncoding); QUILL_TERMINAL overrides it.
    int encoding = LINE_ENCODING_UNSAID;
    // A RIP terminal draws its text with the PC's font: it gets the PC's
    // bytes whatever QUILL_TERMINAL or the drop file says, and no probe.
    bool rip = false;
    // The sysop's settings as the run read them: QUILL_LINE, QUILL_TELNET and
    // QUILL_TERMINAL.
    std::string line_setting;
    std::string telnet_setting;
    std::string terminal_setting;
};

// What the caller's line turned out to be, for the sysop.
struct LineChoice {
    bool from_handle = false;
    bool telnet = false;
    bool utf8 = false;
    std::string note;  // a word for the sysop, or empty
};

// nullptr with the reason in *why when the line or a setting is wrong.
std::unique_ptr<HostLine> open_caller_line(const LineRequest& request, LineChoice& choice,
                                           std::string* why);

// QUILL_TELNET: out 1 on, 0 off, -1 (unset or empty) left to the line;
// false with the reason in *why for any other value.
bool telnet_setting(const std::string& value, int& out, std::string* why);

// An open socket descriptor: the only kind of handle taken as the line.
bool is_open_socket(int fd);

}  // namespace quill
