#include "host/console_stream.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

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

void console_print(const char* format, ...) {
    std::FILE* out = console_stream();
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fflush(out);
}

}  // namespace quill
