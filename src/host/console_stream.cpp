/*
 * Picks the stream for the sysop's messages and keeps remarks off the caller's terminal. The
 * choice is stored in the host state, made on first use if nobody made it earlier. Notes pass a
 * check that drops them when they would reach the caller, while console_print writes without that
 * check.
 */
#include "host/console_stream.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "host/host_state.h"

namespace quill {

bool caller_line_on_stdio() {
    const char* line = std::getenv("QUILL_LINE");
    return line == nullptr || line[0] == '\0' || std::strcmp(line, "stdio") == 0;
}

void choose_console_stream(RunPlace place) {
    host_state().console = (place == LOCAL_RUN || !caller_line_on_stdio()) ? stdout : stderr;
}

std::FILE* console_stream() {
    // Null means not chosen yet; once stored, a later change of QUILL_LINE does not move the
    // stream.
    if (host_state().console == nullptr) choose_console_stream(LINE_DECIDES);
    return host_state().console;
}

namespace {

// Device and inode together identify a file; a descriptor that fstat rejects, such as a closed
// one, matches nothing.
bool same_file(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether out is the caller's own terminal: standard error on the caller's
// pty when the caller is on standard input and output.
bool reaches_caller(std::FILE* out) {
    // Matching either descriptor is enough, so a redirected standard input or output alone does
    // not hide the caller's terminal.
    return out == stderr && caller_line_on_stdio() &&
           (same_file(STDERR_FILENO, STDOUT_FILENO) || same_file(STDERR_FILENO, STDIN_FILENO));
}

void note_on(std::FILE* out, const char* format, va_list args) {
    if (reaches_caller(out)) return;
    std::vfprintf(out, format, args);
    std::fflush(out);
}

}  // namespace

void sysop_note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    note_on(console_stream(), format, args);
    va_end(args);
}

void sysop_error_note(const char* format, ...) {
    va_list args;
    va_start(args, format);
    note_on(stderr, format, args);
    va_end(args);
}

void console_print(const char* format, ...) {
    std::FILE* out = console_stream();
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out);
}

}  // namespace quill
