// The sysop's console stream: what the door prints for the sysop only, before
// the door is open (usage, configuration errors, the local-mode question,
// "Cannot Open Communications Port!"). On Linux standard output may be the
// caller's line, so unless the door runs locally or the line is elsewhere it
// goes to standard error.
#pragma once

#include <cstdio>

namespace quill {

// Chooses the stream: standard output when force_local is set or QUILL_LINE
// names a line other than "stdio"; otherwise standard error.
void choose_console_stream(bool force_local);
std::FILE* console_stream();
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when QUILL_LINE is unset or "stdio": the caller is on standard input
// and output.
bool caller_line_on_stdio();

}  // namespace quill
