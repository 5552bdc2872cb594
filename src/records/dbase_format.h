// The bytes of a dBASE III table that its writer and its reader both know:
// the header's size and marks, its little-endian numbers, the dates a D
// column may hold.
#pragma once

#include <cstdint>

namespace quill {

inline constexpr uint32_t DBF_HEADER_SIZE = 32;      // before the first column descriptor
inline constexpr uint32_t DBF_DESCRIPTOR_SIZE = 32;  // one column's
inline constexpr unsigned char DBF_HEADER_END = 0x0D;
inline constexpr unsigned char DBF_END_OF_FILE = 0x1A;

inline uint32_t dbf_le16(const unsigned char* p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8);
}

inline uint32_t dbf_le32(const unsigned char* p) {
    return dbf_le16(p) | (dbf_le16(p + 2) << 16);
}

// A day of the calendar, years 1 to 9999.
inline bool is_calendar_day(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace quill
