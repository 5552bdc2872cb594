/*
 * Decides who owns standard input and output, and picks the stream for the sysop's text to match.
 * The choice is kept in the bound ConsoleState, where a null console means that none was made yet;
 * the first use then makes it from the stored settings. Notes are handed to the system log before
 * the stream is considered, while console_print writes to the stream alone.
 */
#include "host/console/console_stream.h"

#include <cstdarg>

#include <sys/stat.h>
#include <unistd.h>

#include "host/console/console_state.h"
#include "host/os/system_log.h"

namespace quill {

// Storing the settings does not redo a choice already made, so this belongs before the first use
// of console_stream() or stdio_owner().
void set_console_settings(const std::string& line_setting, const std::string& console_setting) {
    console_state().line_setting = line_setting;
    console_state().console_setting = console_setting;
}

bool caller_line_on_stdio() {
    const std::string& line = console_state().line_setting;
    return line.empty() || line == "stdio";
}

bool console_setting_asks_stdio(bool& stdio, std::string* why) {
    const std::string& value = console_state().console_setting;
    stdio = false;
    if (value.empty() || value == "none") return true;
    if (value == "stdio") {
        stdio = true;
        return true;
    }
    if (why != nullptr) *why = "QUILL_CONSOLE=" + value + ": expected none or stdio";
    return false;
}

StdioOwner owner_with_caller_elsewhere() {
    // The call returns whether the value is valid, not whether it asks for stdio, so both results
    // must be true to give SYSOP.
    bool stdio = false;
    // A wrong value gives nobody the terminal; the opening refuses it.
    return console_setting_asks_stdio(stdio, nullptr) && stdio ? StdioOwner::SYSOP
                                                               : StdioOwner::NOBODY;
}

void set_stdio_owner(StdioOwner owner) {
    console_state().stdio_owner = owner;
    // For CALLER and NOBODY the sysop's text goes to standard error, keeping it out of the
    // caller's output.
    console_state().console = owner == StdioOwner::SYSOP ? stdout : stderr;
}

StdioOwner stdio_owner() {
    if (console_state().console == nullptr) choose_console_stream(LINE_DECIDES);
    return console_state().stdio_owner;
}

void choose_console_stream(RunPlace place) {
    if (place == LOCAL_RUN) {
        set_stdio_owner(StdioOwner::SYSOP);
    } else {
        set_stdio_owner(caller_line_on_stdio() ? StdioOwner::CALLER
                                               : owner_with_caller_elsewhere());
    }
}

std::FILE* console_stream() {
    if (console_state().console == nullptr) choose_console_stream(LINE_DECIDES);
    return console_state().console;
}

namespace {

bool same_file(int a, int b) {
    // Device and inode together identify a file whichever descriptor leads to it. A failed fstat,
    // as on a closed descriptor, counts as different.
    struct stat sa {};
    struct stat sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether out may be the caller's own terminal: standard error on the same
// pty or socket as standard input or output, when those are not the sysop's.
bool reaches_caller(std::FILE* out) {
    // With standard error redirected to a log file the inodes differ, and the text is written.
    return out == stderr && stdio_owner() != StdioOwner::SYSOP &&
           (same_file(STDERR_FILENO, STDOUT_FILENO) || same_file(STDERR_FILENO, STDIN_FILENO));
}

void note_on(std::FILE* out, const char* format, va_list args) {
    // The measuring pass uses up args, so the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    // n is negative on a format error, which leaves the text empty. For 12 characters the second
    // pass is given 13, the last for the closing NUL.
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0U, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    log_sysop_note(text.c_str());
    if (reaches_caller(out)) return;
    std::fputs(text.c_str(), out);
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

void sysop_end_line(const char* line, RunEndWeight weight) {
    log_run_end(line, weight);
    if (reaches_caller(stderr)) return;
    // The line is an argument and not the format, so a percent sign in it prints as it is.
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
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
