#include "host/console_stream.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace quill {

namespace {
std::FILE* stream = nullptr;
}

bool caller_line_on_stdio() {
    const char* line = std::getenv("QUILL_LINE");
    return line == nullptr || line[0] == '\0' || std::strcmp(line, "stdio") == 0;
}

void choose_console_stream(bool force_local) {
    stream = (force_local || !caller_line_on_stdio()) ? stdout : stderr;
}

std::FILE* console_stream() {
    if (stream == nullptr) choose_console_stream(false);
    return stream;
}

namespace {

bool same_file(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

void sysop_note(const char* format, ...) {
    std::FILE* out = console_stream();
    if (out == stderr && caller_line_on_stdio() &&
        (same_file(STDERR_FILENO, STDOUT_FILENO) || same_file(STDERR_FILENO, STDIN_FILENO)))
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out);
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
