// A calendar date with a four-digit year; year 0 means "no date".
#pragma once

namespace quill {

struct CalendarDate {
    int year = 0;  // four digits, 0 = no date
    int month = 0;
    int day = 0;

    bool valid() const { return year != 0; }
};

}  // namespace quill
