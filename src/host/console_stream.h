// The sysop's console stream: what the door prints for the sysop only, before
// the door is open (usage, configuration errors, the local-mode question,
// "Cannot Open Communications Port!"). On Linux standard output may be the
// caller's line, so unless the door runs locally or the line is elsewhere it
// goes to standard error.
#pragma once

#include <cstdio>

namespace quill {

// Chooses the stream: standard output for a local run or when QUILL_LINE
// names a line other than "stdio"; otherwise standard error.
enum RunPlace : bool { LINE_DECIDES = false, LOCAL_RUN = true };
void choose_console_stream(RunPlace place);
std::FILE* console_stream();
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A remark for the sysop alone (drop-file diagnostics, the line chosen):
// printed on the console stream unless that stream is the caller's own
// terminal (standard error on the caller's pty, as some BBSes start doors),
// where it is left out so that the caller sees nothing of it.
void sysop_note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same, on standard error whatever the console stream (once the door is
// open, where standard output may be the sysop's screen).
void sysop_error_note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when QUILL_LINE is unset or "stdio": the caller is on standard input
// and output.
bool caller_line_on_stdio();

}  // namespace quill
