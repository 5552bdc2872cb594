#include "host/line/caller_line.h"

#include <fcntl.h>
#include <sys/stat.h>


#include "host/line/fd_line.h"
#include "host/line/telnet_line.h"
#include "host/line/terminal_profile.h"

namespace quill {

namespace {

// How long the terminal has to answer the auto profile's probe.
constexpr int PROBE_MS = 1000;

}  // namespace

// QUILL_TELNET: 1 on, 0 off, unset or empty leaves the choice to the line.
bool telnet_setting(const std::string& value, int& out, std::string* why) {
    out = -1;
    if (value.empty()) return true;
    if (value == "1") {
        out = 1;
    } else if (value == "0") {
        out = 0;
    } else {
        if (why != nullptr) *why = "QUILL_TELNET=" + value + ": expected 0 or 1";
        return false;
    }
    return true;
}

bool is_open_socket(int fd) {
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

std::unique_ptr<HostLine> open_caller_line(const LineRequest& request, LineChoice& choice,
                                           std::string* why) {
    choice = LineChoice{};
    int telnet = -1;
    if (!telnet_setting(request.telnet_setting, telnet, why)) return nullptr;
    TerminalProfile profile = TerminalProfile::CP437;
    const std::string& terminal = request.terminal_setting;
    if (!parse_terminal_profile(terminal.c_str(), profile)) {
        if (why != nullptr) *why = "QUILL_TERMINAL=" + terminal + ": expected cp437, utf8 or auto";
        return nullptr;
    }
    // The sysop's setting wins; without one, the drop file's encoding holds.
    if (terminal.empty() && request.encoding == LINE_ENCODING_UTF8) profile = TerminalProfile::UTF8;
    // A setting for a board's UTF-8 callers is none of a RIP caller's business.
    if (request.rip) profile = TerminalProfile::CP437;

    std::unique_ptr<HostLine> line;
    const bool line_named = !request.line_setting.empty();
    if (!line_named && request.socket_handle >= 0) {
        if (is_open_socket(request.socket_handle)) {
            line = open_fd_line(request.socket_handle, why);
            if (!line) return nullptr;
            choice.from_handle = true;
        } else {
            choice.note = "socket handle " + std::to_string(request.socket_handle) +
                          " is not an open socket; the caller is taken from standard input "
                          "and output";
        }
    }
    if (!line) {
        line = open_host_line_from_env(request.line_setting, why);
        if (!line) return nullptr;
    }

    choice.telnet = telnet == 1 || (telnet == -1 && choice.from_handle);
    if (choice.telnet) line = std::make_unique<TelnetLine>(std::move(line));

    ProfileSettings settings;
    settings.ansi = request.ansi;
    if (profile == TerminalProfile::AUTO) {
        // Escape sequences are for ANSI callers only: an ASCII caller is
        // never asked and keeps the door's own bytes.
        profile = TerminalProfile::CP437;
        if (request.ansi) {
            const ProbeResult probe = probe_terminal(*line, PROBE_MS);
            profile = probe.profile;
            settings.reports_due = PROBE_QUESTIONS - probe.answers;
            // A terminal whose clear left the cursor where it was: the door's
            // screens count on a clear that homes.
            settings.home_after_clear = probe.answers >= 1 && !probe.clear_homes;
            settings.size = probe.size;
        }
    }
    choice.utf8 = profile == TerminalProfile::UTF8;
    settings.utf8 = choice.utf8;
    if (settings.utf8 || settings.reports_due > 0 || settings.home_after_clear ||
        settings.size.columns != 0)
        line = std::make_unique<ProfileLine>(std::move(line), settings);
    return line;
}

}  // namespace quill
