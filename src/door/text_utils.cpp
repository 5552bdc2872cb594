/*
 * Reshapes short strings in place, into a caller's buffer or as a new std::string; only
 * center_text knows its buffer's size, so strip_char and date_string rely on the caller for room.
 */
#include "door/text_utils.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/os/clock.h"
#include "model/ascii_case.h"

namespace quill {

void center_text(TextRef str, unsigned width) {
    // Never wider than the buffer holds.
    if (width > str.capacity) width = static_cast<unsigned>(str.capacity);
    const std::size_t len = str.size();
    if (len == width) return;
    if (len > width) {
        str.data[width] = '\0';
        return;
    }
    // An odd blank goes to the right: 5 characters in width 10 get 2 before and 3 after.
    const std::size_t left = (width - len) / 2;
    std::string out(left, ' ');
    out.append(str.data, len);
    out.resize(width, ' ');
    str.assign(out);
}

std::string proper_case(const char* text) {
    // At most 251 characters are read; longer text comes back cut.
    std::string s(text, strnlen(text, 251));
    bool word_start = true;
    for (char& ch : s) {
        if (word_start) {
            ch = ascii_upper(ch);
            word_start = false;
        } else if (ch == ' ') {
            word_start = true;
        } else {
            ch = ascii_lower(ch);
        }
    }
    return s;
}

// Writing never gets ahead of reading, so dst and src may be the same buffer.
void strip_char(char* dst, const char* src, char ch) {
    for (; *src != '\0'; ++src)
        if (*src != ch) *dst++ = *src;
    *dst = '\0';
}

void date_string(char* dst, char sep) {
    const LocalTime now = clock().local_time();
    // Each field is kept to two digits, so the text always fits its 9 bytes.
    char year[4];
    // Adding 100 before the second remainder keeps a negative value in range: -1 gives 99.
    std::snprintf(year, sizeof year, "%02d", ((now.year % 100) + 100) % 100);
    const int month = ((now.month % 100) + 100) % 100;
    const int day = ((now.day % 100) + 100) % 100;
    std::snprintf(dst, 9, "%02d%c%02d%c%.2s", month, sep, day, sep, year);
}

}  // namespace quill
