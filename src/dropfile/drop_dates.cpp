/*
 * Reads a month, day and year from one drop-file line by walking a trimmed copy left to right,
 * each digit run handing the position after it to the next check. Nothing is corrected or guessed:
 * the first mismatch gives no date.
 */
#include "dropfile/drop_dates.h"

#include <cstdio>

#include "dropfile/drop_lines.h"

namespace quill {

namespace {

// The digits at text[i], at least `least` and at most `most` of them; the
// position after them in *end.
bool digits(const std::string& text, std::size_t i, std::size_t least, std::size_t most, int& value,
            std::size_t* end) {
    std::size_t n = 0;
    value = 0;
    while (i + n < text.size() && n < most && text[i + n] >= '0' && text[i + n] <= '9') {
        value = value * 10 + (text[i + n] - '0');
        ++n;
    }
    *end = i + n;
    return n >= least;
}

}  // namespace

std::optional<DropDate> read_drop_date(std::string_view text) {
    const std::string t = trimmed(text);
    DropDate d;
    std::size_t at = 0;
    if (!digits(t, 0, 1, 2, d.month, &at) || at >= t.size()) return std::nullopt;
    const char separator = t[at];
    if (separator != '/' && separator != '-') return std::nullopt;
    if (!digits(t, at + 1, 1, 2, d.day, &at) || at >= t.size() || t[at] != separator)
        return std::nullopt;
    const std::size_t year_at = at + 1;
    // The end check refuses trailing text: in 01/02/19955 the year run stops after four digits,
    // one short of the end.
    if (!digits(t, year_at, 2, 4, d.year, &at) || at != t.size()) return std::nullopt;
    const std::size_t year_digits = at - year_at;
    // The call above lets two to four digits through, so three are turned away here.
    if (year_digits == 3) return std::nullopt;
    d.four_digit_year = year_digits == 4;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
    return d;
}

std::string short_date_text(const DropDate& date) {
    char text[16];
    // The remainder keeps the year's last two digits, so 1995 and 95 both print as 95.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", date.month % 100, date.day % 100,
                  date.year % 100);
    return text;
}

CalendarDate full_date_of(const DropDate& date) {
    if (!date.four_digit_year) return CalendarDate{};
    return CalendarDate{date.year, date.month, date.day};
}

}  // namespace quill
