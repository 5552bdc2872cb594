/*
 * Fills a draft with what the BBS already knows about the caller. Loading copies one raw record
 * from the file that the site's user data source selects, and prefilling then decodes fixed
 * offsets of it into the draft's fields. The two steps must be given the same source, because each
 * layout has its own offsets. With any other source no file is read and the birth date comes from
 * the session. Text taken from a record passes through one filter that drops control bytes.
 */
#include "records/user_data_import.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "host/console/console_stream.h"
#include "host/os/dos_path.h"
#include "model/ascii_case.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/site_settings.h"

namespace quill {

namespace {

constexpr std::size_t USERREC_SIZE = USER_RECORD_MAX;
constexpr std::size_t DAT_RECORD_SIZE = 414;
constexpr uint16_t NO_BIRTH_DAY = 65535;

// Low byte first, whatever the host's own order: bytes 34 12 (hex) give 0x1234. The offset must
// leave room for two bytes.
uint16_t get_u16(const BbsUserRecord& user, std::size_t offset) {
    return static_cast<uint16_t>(user.bytes[offset] | (user.bytes[offset + 1] << 8));
}

// The text without control bytes (below 0x20, and DEL), as typed input is
// taken: the BBS's files must not put terminal commands into the table.
std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Compared as unsigned: where char is signed, bytes from 0x80 up would be negative, fail
        // the 0x20 test and be lost.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) out += c;
    }
    return out;
}

// A length-prefixed text, its length cut to the longest value kept.
std::string counted_text(const BbsUserRecord& user, std::size_t offset, std::size_t longest) {
    // The length byte sits at the offset and the text starts one further on: offset 80 with a
    // longest of 15 covers bytes 81 to 95, just short of the next field at 96. The cut keeps a
    // wrong length byte from reaching into that field, and a zero byte ends the text sooner.
    std::size_t length = user.bytes[offset];
    if (length > longest) length = longest;
    const char* start = reinterpret_cast<const char*>(&user.bytes[offset + 1]);
    return printable(std::string_view(start, strnlen(start, length)));
}

// A zero-terminated text that stops at the end of the record at the latest.
std::string terminated_text(const BbsUserRecord& user, std::size_t offset) {
    // The bound is the record's end, not the field's: at offset 347 at most 67 bytes are read. The
    // offset must be below 414.
    const char* start = reinterpret_cast<const char*>(&user.bytes[offset]);
    return printable(std::string_view(start, strnlen(start, DAT_RECORD_SIZE - offset)));
}

// ddd-ddd-dddd from a 12-character phone field, whatever its separators.
void dat_phone(const BbsUserRecord& user, FixedText<15>& phone, std::size_t offset) {
    // Bytes 3 and 7 of the field are skipped and replaced by dashes, so "555/123 4567" becomes
    // "555-123-4567". A zero byte ends the text early, and a field that starts with one gives an
    // empty phone.
    char text[13];
    std::memcpy(text, &user.bytes[offset], 3);
    text[3] = '-';
    std::memcpy(text + 4, &user.bytes[offset + 4], 3);
    text[7] = '-';
    std::memcpy(text + 8, &user.bytes[offset + 8], 4);
    text[12] = '\0';
    phone = printable(std::string_view(text, std::strlen(text)));
}

// The USERREC.BIN birth date: days after 1 January 1900, 65535 for none.
// The text shows the last two digits of the year; the full date goes to
// the table.
void userrec_birth_date(const BbsUserRecord& user, DraftRecord& draft) {
    uint16_t days = get_u16(user, 624);
    if (days == NO_BIRTH_DAY) {
        draft.BIRTHDATE = "  /  /  ";
        draft.BIRTHDATE_FULL = CalendarDate{};
        return;
    }
    using namespace std::chrono;
    // Day 0 is 1 January 1900 itself. A count of 59 gives 1 March 1900, as that year had no leap
    // day, and the text "03/01/00".
    year_month_day date{sys_days{year{1900} / January / 1} + std::chrono::days{days}};
    CalendarDate full{static_cast<int>(date.year()), static_cast<int>(unsigned(date.month())),
                      static_cast<int>(unsigned(date.day()))};
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", full.month, full.day, full.year % 100);
    draft.BIRTHDATE = text;
    draft.BIRTHDATE_FULL = full;
}

// A failed open is shown on the console but not returned: the record stays as it was and the
// caller carries on.
void load_userrec(const DoorSession& session, BbsUserRecord& user) {
    std::string path = join_dos_path(session.bbs_directory.c_str(), "USERREC.BIN");
    std::FILE* file = open_dos_file(path, "rb");
    if (file == nullptr) {
        console_print("Error opening %s", resolve_dos_path(path).c_str());
        return;
    }
    std::size_t got = std::fread(user.bytes.data(), 1, USERREC_SIZE, file);
    (void)got;  // a short file leaves the rest zero
    std::fclose(file);
}

void load_dat_record(const DoorSession& session, const SiteSettings& site, BbsUserRecord& user) {
    std::string path(site.user_file_path.view());
    // Trailing blanks go before the suffix is added, so "USERS  " opens "USERS.DAT".
    while (!path.empty() && path.back() == ' ')
        path.pop_back();
    path += ".DAT";
    // Opened shared or plainly by record_locking on DOS; on Linux reading
    // never excludes the BBS.
    std::FILE* file = open_dos_file(path, "rb");
    if (file == nullptr) return;
    // A negative record number reads nothing. Records count from 0, so number 3 starts at byte
    // 1242; the number is widened before the multiplication so that the product is computed as a
    // file offset.
    if (session.user_record_number >= 0) {
        off_t offset = static_cast<off_t>(session.user_record_number) * DAT_RECORD_SIZE;
        if (fseeko(file, offset, SEEK_SET) == 0) {
            std::size_t got = std::fread(user.bytes.data(), 1, DAT_RECORD_SIZE, file);
            (void)got;  // past the end of the file: the rest stays zero
        }
    }
    std::fclose(file);
}

// Run before any source is decoded, so a field the chosen source does not supply, such as COMPANY
// from the .DAT record, ends up empty and not left from earlier use of the draft.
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

BbsUserRecord load_bbs_user_data(const DoorSession& session, const SiteSettings& site) {
    BbsUserRecord user;
    switch (site.user_data_source) {
        case USER_DATA_W:
            load_userrec(session, user);
            break;
        case USER_DATA_G:
            load_dat_record(session, site, user);
            break;
        default:
            break;
    }
    return user;
}

void prefill_draft(const BbsUserRecord& user, const DoorSession& session, const SiteSettings& site,
                   DraftRecord& draft) {
    DraftRecord& d = draft;
    d.FIRST_NAME = session.first_name.view();
    d.LAST_NAME = session.last_name.view();
    upper_case(d.FIRST_NAME);
    upper_case(d.LAST_NAME);
    clear_member_fields(d);

    switch (site.user_data_source) {
        case USER_DATA_W:
            userrec_birth_date(user, d);
            // The level comes from the session here, not from the record.
            d.SEC_LEVEL = session.security_level;
            d.HPHONE = counted_text(user, 80, 15);
            d.WPHONE = counted_text(user, 96, 15);
            d.SECLEV_STR = counted_text(user, 144, 10);
            d.COMPANY = counted_text(user, 210, 30);
            d.ADDRESS = counted_text(user, 241, 30);
            d.ADDRESS2 = counted_text(user, 272, 30);
            d.CITY = counted_text(user, 303, 30);
            // The stored text may be up to 15 characters; the draft takes the first two, and an
            // empty text stays empty.
            d.STATE = counted_text(user, 334, 15).substr(0, 2);
            d.ZIPCODE = counted_text(user, 350, 10);
            break;
        case USER_DATA_G:
            dat_phone(user, d.HPHONE, 62);
            dat_phone(user, d.WPHONE, 78);
            // The cast restores the sign: a stored 65535 becomes -1.
            d.SEC_LEVEL = static_cast<int16_t>(get_u16(user, 102));
            // Taken as text only; the full date keeps the empty value set above.
            d.BIRTHDATE = terminated_text(user, 198);
            d.ADDRESS = terminated_text(user, 258);
            d.ADDRESS2 = terminated_text(user, 284);
            d.CITY = terminated_text(user, 310);
            d.STATE = terminated_text(user, 336);
            d.ZIPCODE = terminated_text(user, 347);
            break;
        default:
            d.BIRTHDATE = session.birth_date.view();
            d.BIRTHDATE_FULL = session.birth_date_full;
            break;
    }
}

}  // namespace quill
