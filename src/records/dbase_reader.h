// Reading dBASE III tables for the sysop's commands, beside the writer: a
// copy of the file taken under the header's shared lock, so that no door's
// append is half in it, and each field's value as dBASE readers show it.
// Nothing here writes to a table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/dbase_table.h"

namespace quill {

// The largest file read whole (about 1.8 million member records).
inline constexpr int64_t TABLE_SNAPSHOT_LIMIT = int64_t{1} << 30;

struct TableSnapshot {
    bool taken = false;     // bytes hold the whole file as one moment saw it
    std::string error;      // why not, for the sysop
    int open_errno = 0;     // why the file could not be opened (ENOENT: none there)
    bool unlocked = false;  // the file system cannot lock: read without (no door appends there)
    std::vector<unsigned char> bytes;
};

// Opens path read-only, takes the header's shared lock (waiting as an
// appending node waits, at most TABLE_HEADER_WAIT_MS; waiting is called
// once when it has to), reads the whole file and closes it, which lets the
// lock go before anything is done with the bytes.
TableSnapshot take_table_snapshot(const std::string& path, const std::function<void()>& waiting);

struct TableColumn {
    FieldDescriptor field;
    uint32_t offset = 0;  // of its value within a record (the deletion flag is byte 0)
};

// What the header says.
struct TableLayout {
    uint8_t version = 0;
    uint8_t updated[3] = {};  // year - 1900, month, day
    uint32_t record_count = 0;
    uint32_t header_length = 0;
    uint32_t record_length = 0;
    std::vector<TableColumn> columns;
    std::vector<FieldDescriptor> fields() const;
};

// Reads the header and the column descriptors: "" when they describe a
// dBASE III table whose records can be read, else why not.
std::string read_table_layout(const std::vector<unsigned char>& bytes, TableLayout& layout);

// Where record number n (from 1) starts in the file.
int64_t table_record_offset(const TableLayout& layout, int64_t n);
// How many of the counted records the file holds whole.
int64_t whole_records(const TableLayout& layout, int64_t file_size);

// A stored date (YYYYMMDD) that is a day of the calendar.
bool stored_date(const unsigned char* bytes, CalendarDate& date);

// A field's value as dBASE readers show it: text without its trailing
// blanks, a number without its blanks (12.50), a date as YYYY-MM-DD, a
// logical as T or F; "" for no value (blanks, a ? logical). A value its
// type does not allow is shown as stored, without the blanks around it.
// The bytes stay the table's own (code page 437).
std::string shown_field_value(const FieldDescriptor& field, const unsigned char* bytes);

// A byte as 0xNN, for the sysop.
std::string hex_byte(unsigned value);

// What is wrong with a field's stored value for its type: "" when nothing.
std::string field_value_fault(const FieldDescriptor& field, const unsigned char* bytes);

}  // namespace quill
