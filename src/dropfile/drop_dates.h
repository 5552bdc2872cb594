// Dates on drop-file lines as the BBSes write them: MM/DD/YY, MM-DD-YY,
// MM/DD/YYYY or MM-DD-YYYY (a one-digit month or day too).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/calendar_date.h"

namespace quill {

struct DropDate {
    int month = 0;
    int day = 0;
    int year = 0;  // as written: two digits, or four
    bool four_digit_year = false;
};

// The date text holds (blanks around it allowed); none when it is no date
// of those forms, or its month or day cannot be.
std::optional<DropDate> read_drop_date(std::string_view text);

// MM/DD/YY, the form the door keeps a date in.
std::string short_date_text(const DropDate& date);

// The whole date when the year was written with four digits; a two-digit
// year says no century, so none (the table reads it in its own window).
CalendarDate full_date_of(const DropDate& date);

}  // namespace quill
