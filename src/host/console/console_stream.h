// The sysop's console stream: what the door prints for the sysop only, before
// the door is open (usage, configuration errors, the local-mode question,
// "Cannot Open Communications Port!"). On Linux standard input and output may
// be the caller's line, or a terminal the BBS relays to the caller, so they
// are the sysop's only when the sysop says so: a local run, or QUILL_CONSOLE=stdio
// with the caller on another line.
#pragma once

#include <cstdio>
#include <string>

#include "host/os/system_log.h"

namespace quill {

// Whom standard input and output belong to in this run.
enum class StdioOwner {
    CALLER,  // the caller's line (or a drop file's local mode: whoever the BBS put there)
    SYSOP,   // the sysop's own terminal
    NOBODY,  // the caller is on another line; stdio may still reach the caller
};

// The run's QUILL_LINE and QUILL_CONSOLE, given as it begins.
void set_console_settings(const std::string& line_setting, const std::string& console_setting);

// QUILL_CONSOLE: unset, empty or "none" (false), or "stdio" (true); false with
// the reason in *why for any other value.
bool console_setting_asks_stdio(bool& stdio, std::string* why);

// Sets the owner and chooses the stream: standard output for the sysop's own
// terminal, standard error otherwise.
void set_stdio_owner(StdioOwner owner);
StdioOwner stdio_owner();

// The owner before the drop file is read: LOCAL_RUN for /L; LINE_DECIDES
// takes it from QUILL_LINE and QUILL_CONSOLE.
enum RunPlace : bool { LINE_DECIDES = false, LOCAL_RUN = true };
void choose_console_stream(RunPlace place);
// The owner of stdio when the caller's line is elsewhere (QUILL_LINE or a
// handed-over socket): the sysop's with QUILL_CONSOLE=stdio, else nobody's.
StdioOwner owner_with_caller_elsewhere();

std::FILE* console_stream();
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A remark for the sysop alone (drop-file diagnostics, the line chosen,
// failures): always to the system log, and on the console stream unless that
// stream may reach the caller (standard error on the same terminal or socket
// as standard input or output, when those are not the sysop's).
void sysop_note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same, on standard error whatever the console stream (once the door is
// open, where standard output may be the sysop's screen).
void sysop_error_note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The run's end line, the same in the system log and on standard error
// (unless that may be the caller's), so one search finds it in both.
void sysop_end_line(const char* line, RunEndWeight weight);

// True when QUILL_LINE is unset or "stdio": the caller is on standard input
// and output (unless a drop file hands over a socket).
bool caller_line_on_stdio();

}  // namespace quill
