/*
 * Checks a whole table held in memory and gathers what it finds in one TableVerification. The
 * layout is read first, and everything after it relies on that layout for offsets, so an
 * unreadable header ends the work with a single finding. The column check then decides which
 * columns have a usable type and width, the length check compares the header's count with the
 * bytes present, and the last loop walks the whole records using both results. Each step reports
 * through the same Findings object, which caps the list but keeps counting problems.
 */
#include "records/table_verify.h"

#include <cstdio>
#include <cstring>

#include "records/dbase_format.h"
#include "records/member_table.h"

namespace quill {

namespace {

// A table torn everywhere would otherwise give a finding for every field.
constexpr std::size_t KEPT_FINDINGS = 1000;

// A name may fill its array without a zero byte, so the search for its end is bounded by the
// array.
std::string column_name(const FieldDescriptor& field) {
    return std::string(field.name, strnlen(field.name, sizeof field.name));
}

struct Findings {
    TableVerification& v;

    // Past the limit a note is dropped, but a problem is still counted: 1200 problems and no notes
    // leave 1000 findings and more_problems at 200.
    void add(bool problem, int64_t record, std::string field, int64_t offset, std::string what) {
        if (v.findings.size() >= KEPT_FINDINGS) {
            if (problem) ++v.more_problems;
            return;
        }
        v.findings.push_back(
            TableFinding{problem, record, std::move(field), offset, std::move(what)});
    }
    void problem(int64_t offset, std::string what) { add(true, 0, "", offset, std::move(what)); }
};

// The zero must lie within the first 11 bytes and not be the first of them, so a name has 1 to 10
// characters. Bytes after the zero are not looked at.
bool dbase_name(const unsigned char* descriptor) {
    const void* end = std::memchr(descriptor, '\0', 11);
    if (end == nullptr || end == descriptor) return false;
    for (const unsigned char* c = descriptor; c != end; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') ||
              *c == '_'))
            return false;
    return true;
}

// The descriptors one by one; true when the column's values can be checked.
std::vector<bool> check_columns(const std::vector<unsigned char>& bytes, Findings& found) {
    const TableLayout& layout = found.v.layout;
    std::vector<bool> typed;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const FieldDescriptor& field = layout.columns[i].field;
        const int64_t at = DBF_HEADER_SIZE + DBF_DESCRIPTOR_SIZE * static_cast<int64_t>(i);
        const std::string which = "column " + std::to_string(i + 1);
        if (!dbase_name(&bytes[at]))
            found.problem(at, which +
                                  "'s name is not a dBASE name (letters, digits and _, "
                                  "ended by a zero byte within 11)");
        const bool known =
            field.type == 'C' || field.type == 'N' || field.type == 'D' || field.type == 'L';
        // One chain, so only the first fault of a column's type or width is reported. A number
        // with decimals needs room for a digit and the point: width 5 takes 3 decimals (3 + 2 = 5)
        // but not 4.
        std::string bad;
        if (!known)
            bad = "has type " + hex_byte(static_cast<unsigned char>(field.type)) +
                  ", not C, N, D or L";
        else if (field.width == 0)
            bad = "has no width";
        else if (field.type == 'D' && field.width != 8)
            bad = "is a date " + std::to_string(field.width) + " bytes wide, not 8";
        else if (field.type == 'L' && field.width != 1)
            bad = "is a logical " + std::to_string(field.width) + " bytes wide, not 1";
        else if (field.type == 'N' && field.decimals > 0 && field.decimals + 2 > field.width)
            bad = "has " + std::to_string(field.decimals) + " decimals, too many for its width " +
                  std::to_string(field.width);
        if (!bad.empty()) found.problem(at, which + " (" + column_name(field) + ") " + bad);
        // A bad name does not count here, because the values can still be checked by type and
        // width.
        typed.push_back(bad.empty());
    }
    return typed;
}

// Compares the file's end with the end of the last counted record. With a 1185-byte header,
// 592-byte records and a count of 2, that end is 2369. A file of 2000 bytes holds one whole record
// up to 1777 and 223 bytes of record 2, which is reported as cut short.
void check_length(const std::vector<unsigned char>& bytes, Findings& found) {
    const TableLayout& layout = found.v.layout;
    const int64_t size = static_cast<int64_t>(bytes.size());
    const int64_t count = layout.record_count;
    const int64_t counted_end = table_record_offset(layout, count + 1);
    const int64_t whole = whole_records(layout, size);
    if (size < counted_end) {
        int64_t part = size - table_record_offset(layout, whole + 1);
        // The end-of-file byte after the last whole record is no part of another.
        if (part == 1 && bytes[size - 1] == DBF_END_OF_FILE) part = 0;
        if (part > 0)
            found.add(true, whole + 1, "", table_record_offset(layout, whole + 1),
                      "record " + std::to_string(whole + 1) + " is cut short: the file ends " +
                          "after " + std::to_string(part) + " of its " +
                          std::to_string(layout.record_length) + " bytes");
        // Left out when the torn record is the last one counted, since the finding above already
        // explains the shortfall. With more records missing, both are reported.
        if (part <= 0 || whole + 1 < count)
            found.problem(size, "the header counts " + std::to_string(count) +
                                    " records, the file holds " + std::to_string(whole) +
                                    " whole ones");
        return;
    }
    const int64_t tail = size - counted_end;
    if (tail == 0 || (tail == 1 && bytes[counted_end] == DBF_END_OF_FILE)) return;
    const std::string past = std::to_string(tail) + " bytes past the " + std::to_string(count) +
                             " records the header counts";
    // The limit is one record and an end-of-file byte: for 592-byte records, 593 extra bytes are a
    // note and 594 a problem.
    if (tail <= static_cast<int64_t>(layout.record_length) + 1)
        found.add(false, 0, "", counted_end,
                  past + ": what an append that did not finish leaves (a door killed, a power " +
                      "cut); readers do not see them, and the next draft is written over them");
    else
        found.problem(counted_end, past +
                                       ": more than an unfinished append leaves, so the door "
                                       "will not append to this table");
}

}  // namespace

// Notes are not counted, so a table with nothing but notes is sound.
int64_t TableVerification::problems() const {
    int64_t n = more_problems;
    for (const TableFinding& finding : findings)
        if (finding.problem) ++n;
    return n;
}

TableVerification verify_table(const std::vector<unsigned char>& bytes) {
    TableVerification v;
    Findings found{v};
    const std::string not_table = read_table_layout(bytes, v.layout);
    if (!not_table.empty()) {
        found.problem(0, not_table);
        return v;
    }
    v.is_table = true;
    const TableLayout& layout = v.layout;
    // Month and day are range-checked separately, so 31 February passes; the year byte is not
    // tested.
    if (layout.updated[1] < 1 || layout.updated[1] > 12 || layout.updated[2] < 1 ||
        layout.updated[2] > 31)
        found.problem(1, "its date of last update (bytes 1 to 3) is not a date");
    const std::vector<bool> typed = check_columns(bytes, found);
    v.member_layout =
        is_member_table_layout(layout.fields(), layout.header_length, layout.record_length);
    // This counts as a problem, so a well-formed dBASE table with other columns is not sound
    // either.
    if (!v.member_layout)
        found.problem(0,
                      "its columns are not the member table's (36 columns, a 1185-byte "
                      "header, 592-byte records): the door will not append to it");
    check_length(bytes, found);

    // A record cut short is not among the whole ones, so its flag and fields are never read past
    // the end of the bytes.
    const int64_t whole = whole_records(layout, static_cast<int64_t>(bytes.size()));
    for (int64_t n = 1; n <= whole; ++n) {
        const int64_t at = table_record_offset(layout, n);
        const unsigned char* record = &bytes[at];
        // A deleted record is only counted here; its fields are still checked below.
        if (record[0] == '*')
            ++v.deleted;
        else if (record[0] != ' ')
            found.add(true, n, "", at,
                      "its deletion flag is " + hex_byte(record[0]) + ", not a blank or '*'");
        for (std::size_t i = 0; i < layout.columns.size(); ++i) {
            // The descriptor's fault was reported once already; checking values against it would
            // repeat it for each record.
            if (!typed[i]) continue;
            const TableColumn& column = layout.columns[i];
            const std::string fault = field_value_fault(column.field, record + column.offset);
            if (!fault.empty())
                found.add(true, n, column_name(column.field), at + column.offset, fault);
        }
    }
    return v;
}

}  // namespace quill
