#include "records/user_data_import.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/console_stream.h"
#include "host/dos_path.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/site_settings.h"

namespace quill {

namespace {

constexpr std::size_t USERREC_SIZE = 733;
constexpr std::size_t DAT_RECORD_SIZE = 414;
constexpr uint16_t NO_BIRTH_DAY = 65535;

// The caller's record as read from the BBS's user file (all zero when it
// could not be read), kept for prefill_draft.
unsigned char user_record[USERREC_SIZE];

uint16_t get_u16(std::size_t offset) {
    return static_cast<uint16_t>(user_record[offset] | (user_record[offset + 1] << 8));
}

// The text without control bytes (below 0x20, and DEL), as typed input is
// taken: the BBS's files must not put terminal commands into the table.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) out += c;
    }
    return out;
}

// A length-prefixed text, its length cut to the longest value kept.
std::string counted_text(std::size_t offset, std::size_t longest) {
    std::size_t length = user_record[offset];
    if (length > longest) length = longest;
    const char* start = reinterpret_cast<const char*>(&user_record[offset + 1]);
    return printable(std::string_view(start, strnlen(start, length)));
}

// A zero-terminated text that stops at the end of the record at the latest.
std::string terminated_text(std::size_t offset) {
    const char* start = reinterpret_cast<const char*>(&user_record[offset]);
    return printable(std::string_view(start, strnlen(start, DAT_RECORD_SIZE - offset)));
}

// ddd-ddd-dddd from a 12-character phone field, whatever its separators.
void dat_phone(FixedText<15>& phone, std::size_t offset) {
    char text[13];
    std::memcpy(text, &user_record[offset], 3);
    text[3] = '-';
    std::memcpy(text + 4, &user_record[offset + 4], 3);
    text[7] = '-';
    std::memcpy(text + 8, &user_record[offset + 8], 4);
    text[12] = '\0';
    phone = printable(std::string_view(text, std::strlen(text)));
}

// The USERREC.BIN birth date: days after 1 January 1900, 65535 for none.
// The text shows the last two digits of the year; the full date goes to
// the table.
void userrec_birth_date(DraftRecord& draft) {
    uint16_t days = get_u16(624);
    if (days == NO_BIRTH_DAY) {
        draft.BIRTHDATE = "  /  /  ";
        draft.BIRTHDATE_FULL = CalendarDate{};
        return;
    }
    using namespace std::chrono;
    year_month_day date{sys_days{year{1900} / January / 1} + std::chrono::days{days}};
    CalendarDate full{static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                      static_cast<int>(unsigned(date.day()))};
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", full.month, full.day, full.year % 100);
    draft.BIRTHDATE = text;
    draft.BIRTHDATE_FULL = full;
}

void load_userrec() {
    std::string path = join_dos_path(g_session.bbs_directory.c_str(), "USERREC.BIN");
    std::FILE* file = open_dos_file(path, "rb");
    if (file == nullptr) {
        console_print("Error opening %s", path.c_str());
        return;
    }
    std::size_t got = std::fread(user_record, 1, USERREC_SIZE, file);
    (void)got;  // a short file leaves the rest zero
    std::fclose(file);
}

void load_dat_record() {
    std::string path(g_site.user_file_path.view());
    while (!path.empty() && path.back() == ' ')
        path.pop_back();
    path += ".DAT";
    // Opened shared or plainly by record_locking on DOS; on Linux reading
    // never excludes the BBS.
    std::FILE* file = open_dos_file(path, "rb");
    if (file == nullptr) return;
    if (g_session.user_record_number >= 0) {
        off_t offset = static_cast<off_t>(g_session.user_record_number) * DAT_RECORD_SIZE;
        if (fseeko(file, offset, SEEK_SET) == 0) {
            std::size_t got = std::fread(user_record, 1, DAT_RECORD_SIZE, file);
            (void)got;  // past the end of the file: the rest stays zero
        }
    }
    std::fclose(file);
}

template <std::size_t N>
void upper_case_in_place(FixedText<N>& text) {
    for (char* p = text.data(); *p != '\0'; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

void clear_member_fields(DraftRecord& d) {
    d.BIRTHDATE.clear();
    d.BIRTHDATE_FULL = CalendarDate{};
    d.SEC_LEVEL = 0.0;
    d.SECLEV_STR.clear();
    d.ADDRESS.clear();
    d.ADDRESS2.clear();
    d.CITY.clear();
    d.STATE.clear();
    d.ZIPCODE.clear();
    d.HPHONE.clear();
    d.WPHONE.clear();
    d.COMPANY.clear();
}

}  // namespace

void load_bbs_user_data() {
    std::memset(user_record, 0, sizeof user_record);
    switch (g_site.user_data_source) {
        case USER_DATA_W:
            load_userrec();
            break;
        case USER_DATA_G:
            load_dat_record();
            break;
        default:
            break;
    }
}

void prefill_draft() {
    DraftRecord& d = g_draft;
    upper_case_in_place(g_session.first_name);
    upper_case_in_place(g_session.last_name);
    d.FIRST_NAME = g_session.first_name.view();
    d.LAST_NAME = g_session.last_name.view();
    clear_member_fields(d);

    switch (g_site.user_data_source) {
        case USER_DATA_W:
            userrec_birth_date(d);
            d.SEC_LEVEL = g_session.security_level;
            d.HPHONE = counted_text(80, 15);
            d.WPHONE = counted_text(96, 15);
            d.SECLEV_STR = counted_text(144, 10);
            d.COMPANY = counted_text(210, 30);
            d.ADDRESS = counted_text(241, 30);
            d.ADDRESS2 = counted_text(272, 30);
            d.CITY = counted_text(303, 30);
            d.STATE = counted_text(334, 15).substr(0, 2);
            d.ZIPCODE = counted_text(350, 10);
            break;
        case USER_DATA_G:
            dat_phone(d.HPHONE, 62);
            dat_phone(d.WPHONE, 78);
            d.SEC_LEVEL = static_cast<int16_t>(get_u16(102));
            d.BIRTHDATE = terminated_text(198);
            d.ADDRESS = terminated_text(258);
            d.ADDRESS2 = terminated_text(284);
            d.CITY = terminated_text(310);
            d.STATE = terminated_text(336);
            d.ZIPCODE = terminated_text(347);
            break;
        default:
            d.BIRTHDATE = g_session.birth_date.view();
            break;
    }
    // The record lives only until it has been used.
    std::memset(user_record, 0, sizeof user_record);
}

}  // namespace quill
