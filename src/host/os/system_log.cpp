/*
 * Sends the door's notes and its closing line to syslog, opening the log before each use.
 */
#include "host/os/system_log.h"

#include <syslog.h>

#include <cstring>
#include <string>

namespace quill {

namespace {

// The connection is the C library's; opened on the first entry, kept to the end.
void open_system_log() {
    // openlog may keep the ident pointer itself, so it must outlive the call, as a literal does.
    openlog("quill", LOG_PID | LOG_NDELAY, LOG_USER);
}

}  // namespace

void log_run_end(const char* line, RunEndWeight weight) {
    open_system_log();
    // The fixed "%s" keeps percent signs in the line from being read as conversions.
    syslog(weight == RunEndWeight::warning ? LOG_WARNING : LOG_NOTICE, "%s", line);
}

void log_sysop_note(const char* text) {
    open_system_log();
    const char* p = text;
    while (*p != '\0') {
        const char* end = std::strchr(p, '\n');
        const std::size_t n = end != nullptr ? static_cast<std::size_t>(end - p) : std::strlen(p);
        std::string line(p, n);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        std::size_t start = line.find_first_not_of(" \r");
        // "  a \r\n\r\nb" logs "a" and "b"; the middle line trims to nothing and gives npos.
        if (start != std::string::npos) syslog(LOG_WARNING, "%s", line.c_str() + start);
        p += n;
        if (*p == '\n') ++p;
    }
}

}  // namespace quill
