#include "records/member_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/os/clock.h"
#include "host/os/dos_path.h"
#include "host/os/file_io.h"
#include "model/ascii_case.h"
#include "model/door_session.h"
#include "model/draft_record.h"

namespace quill {

const FieldDescriptor MEMBER_FIELDS[MEMBER_FIELD_COUNT] = {
    {"USER_ID", 'N', 6, 0},     {"FIRST_NAME", 'C', 20, 0}, {"LAST_NAME", 'C', 20, 0},
    {"ENTRY_DATE", 'D', 8, 0},  {"BIRTHDATE", 'D', 8, 0},   {"SEC_LEVEL", 'N', 6, 0},
    {"SECLEV_STR", 'C', 10, 0}, {"BILLED_YET", 'L', 1, 0},  {"BILL_CYCLE", 'N', 1, 0},
    {"ADDRESS", 'C', 40, 0},    {"ADDRESS2", 'C', 40, 0},   {"CITY", 'C', 30, 0},
    {"STATE", 'C', 3, 0},       {"ZIPCODE", 'C', 10, 0},    {"HPHONE", 'C', 15, 0},
    {"WPHONE", 'C', 15, 0},     {"COMPANY", 'C', 40, 0},    {"PMT_TYPE", 'N', 1, 0},
    {"TOTAL_DUE", 'N', 7, 2},   {"FIRST_BILL", 'N', 7, 2},  {"ADDMEMBERS", 'N', 1, 0},
    {"CC_TYPE", 'C', 2, 0},     {"CC_NO", 'C', 19, 0},      {"CC_EXP", 'C', 5, 0},
    {"CC_NAMEON", 'C', 45, 0},  {"CK_ACCT", 'C', 1, 0},     {"CK_F_NAME2", 'C', 20, 0},
    {"CK_L_NAME2", 'C', 20, 0}, {"CK_COMPANY", 'C', 40, 0}, {"CK_AUTHNAM", 'C', 40, 0},
    {"CK_CK_NO", 'C', 6, 0},    {"CK_ROUTING", 'C', 9, 0},  {"CK_ACCTNO", 'C', 18, 0},
    {"CK_MEMO", 'C', 40, 0},    {"CK_DLNO", 'C', 28, 0},    {"CK_SSNO", 'C', 9, 0},
};

namespace {

bool later_than(const CalendarDate& a, const LocalTime& b) {
    if (a.year != b.year) return a.year > b.year;
    if (a.month != b.month) return a.month > b.month;
    return a.day > b.day;
}

// A draft date MM/DD/YY: month, day and year separated by one character
// each. A two-digit year is read in the century that puts the date within
// the last hundred years, so that a caller born in 2001 is not born in 1901.
// Anything else (empty, blanks around the slashes) is no date.
CalendarDate parse_draft_date(const char* text) {
    CalendarDate date;
    int month = 0;
    int day = 0;
    int year = 0;
    if (std::sscanf(text, "%d%*c%d%*c%d", &month, &day, &year) != 3) return date;
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0) return date;
    date = CalendarDate{year, month, day};
    if (year < 100) {
        LocalTime today = clock().local_time();
        date.year = today.year / 100 * 100 + year;
        if (later_than(date, today)) date.year -= 100;
    }
    return date;
}

// The full date behind BIRTHDATE when the user data gave one and the text
// still shows it; otherwise the text read as a date.
CalendarDate birth_date_for_table(const DraftRecord& draft) {
    const CalendarDate& full = draft.BIRTHDATE_FULL;
    if (full.valid()) {
        char text[32];
        std::snprintf(text, sizeof text, "%02d/%02d/%02d", full.month, full.day, full.year % 100);
        if (draft.BIRTHDATE == text) return full;
    }
    return parse_draft_date(draft.BIRTHDATE.c_str());
}

TableValue text_value(const char* text) {
    TableValue v;
    v.text = text;
    return v;
}

TableValue number_value(double number) {
    TableValue v;
    v.number = number;
    return v;
}

TableValue date_value(CalendarDate date) {
    TableValue v;
    v.date = date;
    return v;
}

TableValue logical_value(char logical) {
    TableValue v;
    v.logical = logical;
    return v;
}

}  // namespace

bool is_member_table_layout(const TableHandle& table) {
    return is_member_table_layout(table.fields, table.header_length, table.record_length);
}

bool is_member_table_layout(const std::vector<FieldDescriptor>& fields, uint32_t header_length,
                            uint32_t record_length) {
    if (header_length != MEMBER_HEADER_LENGTH || record_length != MEMBER_RECORD_LENGTH ||
        fields.size() != static_cast<std::size_t>(MEMBER_FIELD_COUNT))
        return false;
    for (int i = 0; i < MEMBER_FIELD_COUNT; ++i) {
        const FieldDescriptor& have = fields[i];
        const FieldDescriptor& want = MEMBER_FIELDS[i];
        if (strncmp(have.name, want.name, sizeof have.name) != 0 || have.type != want.type ||
            have.width != want.width || have.decimals != want.decimals)
            return false;
    }
    return true;
}

namespace {

// One attempt at the append: no reason when the record is on disk;
// otherwise why not, with the file as it was (or gone again, when this
// attempt created it), and whether another node took the table away.
struct AppendAttempt {
    std::string reason;
    bool table_removed = false;
};

// A table this attempt created stays open from its creation, so that on any
// failure before its first record is whole (the path look-up, the open, the
// reads, the record) it can be told from a file somebody else put there, and
// taken away again: there was none before.
struct CreatedTable {
    TableHandle file;
    const char* name;

    ~CreatedTable() {
        if (file.is_open()) table_close(file);
    }
    void remove_again() {
        if (file.is_open()) table_remove_empty(file, name);
    }
};

AppendAttempt append_to_table(const char* name, const MemberRecordValues& v) {
    CreatedTable created{{}, name};
    TableHandle table = table_open(name);
    if (!table.is_open() && table.open_error.err == ENOENT) {
        // Another node may create it at the same moment: either table does.
        std::string reason;
        const bool made =
            table_create(MEMBER_FIELD_COUNT, MEMBER_FIELDS, name, &reason, &created.file) == 0;
        table = table_open(name);
        if (!made && !table.is_open() && table.open_error.err == ENOENT) return {reason};
    }
    if (!table.is_open()) {
        created.remove_again();
        return {table.error};
    }
    // A file that is not our table is never written to.
    if (!is_member_table_layout(table)) {
        table_close(table);
        return {
            "is not the member table (not its 36 columns, 1185-byte header and 592-byte "
            "records)"};
    }
    auto give_up = [&table, &created](std::string reason) {
        bool removed = table.removed;
        table_close(table);  // its locks gone, so the creator's check sees only other nodes'
        created.remove_again();
        return AppendAttempt{std::move(reason), removed};
    };

    int32_t n = table_new_record_number(table);
    if (n == 0) return give_up(table.error);
    // The header lock keeps other nodes off the new record; a reader's lock
    // on it (1) does not stop the append, a file system that cannot lock does.
    if (table_lock_record(table, n) < 0) {
        table_cancel_reservation(table);
        return give_up(table.error);
    }
    table_put_record(table, v.values, MEMBER_FIELD_COUNT, n);
    table_unlock_record(table, n);
    if (table_flush(table) != 0) return give_up(table.error);
    table_close(table);
    return {};
}
}  // namespace

bool file_missing(const char* path) {
    const SysError err = open_for_reading_error(resolve_dos_path(path));
    return err.failed() && err.err != EACCES;
}

StoredNames stored_names(const DraftRecord& draft) {
    StoredNames names{draft.FIRST_NAME.view(), draft.LAST_NAME.view()};
    upper_case(names.first);
    upper_case(names.last);
    return names;
}

RecordOutcome append_member_record(const DraftRecord& draft, const DoorSession& session,
                                   const char* table_name) {
    const DraftRecord& d = draft;
    const StoredNames names = stored_names(d);
    const char account[2] = {d.CK_ACCT, '\0'};
    const int32_t user_id = session.local_mode ? 0 : session.user_record_number;

    MemberRecordValues v{{
        number_value(user_id),
        text_value(names.first.c_str()),
        text_value(names.last.c_str()),
        date_value(d.ENTRY_DATE),
        date_value(birth_date_for_table(d)),
        number_value(d.SEC_LEVEL),
        text_value(d.SECLEV_STR.c_str()),
        logical_value('F'),  // BILLED_YET
        number_value(0),     // BILL_CYCLE
        text_value(d.ADDRESS.c_str()),
        text_value(d.ADDRESS2.c_str()),
        text_value(d.CITY.c_str()),
        text_value(d.STATE.c_str()),
        text_value(d.ZIPCODE.c_str()),
        text_value(d.HPHONE.c_str()),
        text_value(d.WPHONE.c_str()),
        text_value(d.COMPANY.c_str()),
        number_value(3),  // PMT_TYPE: paid by check
        number_value(d.TOTAL_DUE),
        number_value(0),  // FIRST_BILL
        number_value(0),  // ADDMEMBERS
        text_value(""),   // CC_TYPE
        text_value(""),   // CC_NO
        text_value(""),   // CC_EXP
        text_value(""),   // CC_NAMEON
        text_value(account),
        text_value(d.CK_F_NAME2.c_str()),
        text_value(d.CK_L_NAME2.c_str()),
        text_value(d.CK_ACCT == 'B' ? d.CK_COMPANY.c_str() : ""),
        text_value(""),  // CK_AUTHNAM
        text_value(d.CK_CK_NO.c_str()),
        text_value(d.CK_ROUTING.c_str()),
        text_value(d.CK_ACCTNO.c_str()),
        text_value(""),  // CK_MEMO
        text_value(d.CK_DLNO.c_str()),
        text_value(d.CK_SSNO.c_str()),
    }};

    RecordOutcome outcome;
    std::string name = std::string(table_name) + ".dbf";
    outcome.path = resolve_dos_path(table_file_name(name));
    auto failed = [&outcome](std::string reason) {
        outcome.ok = false;
        outcome.reason = std::move(reason);
        name_where_look_up_stopped(outcome.path, outcome.reason);
        return outcome;
    };

    // Another node that made the table and could not fill it may take it
    // away while this one waits for it: then it is made again.
    for (int attempt = 1;; ++attempt) {
        AppendAttempt tried = append_to_table(name.c_str(), v);
        if (tried.reason.empty()) return outcome;
        if (!tried.table_removed || attempt == 3) return failed(tried.reason);
    }
}

}  // namespace quill
