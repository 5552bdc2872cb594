// A small writer of dBASE III tables (.dbf without memo file): enough to
// create a table, and to append records to it from several nodes at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/os/file_lock.h"
#include "model/calendar_date.h"

namespace quill {

// One column: name (up to 10 characters), type C, N, D or L, width, decimals.
struct FieldDescriptor {
    char name[11];
    char type;
    uint8_t width;
    uint8_t decimals;
};

// One value of a record, read by the column's type: text for C, number for
// N, date for D (year 0: no date), logical for L.
struct TableValue {
    std::string_view text;
    double number = 0.0;
    CalendarDate date;
    char logical = 'F';
};

struct TableHandle {
    int fd = -1;
    std::string path;  // the name the file was opened or created under
    std::vector<FieldDescriptor> fields;
    uint16_t header_length = 0;
    uint16_t record_length = 0;
    uint32_t record_count = 0;      // including a record reserved by table_new_record_number
    bool header_held = false;       // reserved a record: the header is ours until table_flush
    bool reserved_written = false;  // the reserved record is on file
    SysError open_error;            // why table_open found no file to open (ENOENT: none there;
                                    // a refusal of file_io's, a link it does not follow)
    bool removed = false;  // the file was taken away (or moved) while this handle waited for it
    std::string error;     // why the last operation failed, for the sysop

    // The file as it was when the record was reserved, for putting it back
    // after a failed append: its first header bytes, its length and the bytes
    // past the counted records (an end-of-file byte, or what a killed append
    // left).
    unsigned char saved_head[32] = {};
    int64_t saved_size = 0;
    std::vector<unsigned char> saved_tail;

    bool is_open() const { return fd >= 0; }
};

// How long table_new_record_number waits for another node to finish its append.
inline constexpr int TABLE_HEADER_WAIT_MS = 10000;

// The header's lock every appending node takes (exclusive) and a reader
// takes shared, so that it never sees half an append: taken, failed (the
// file system cannot lock; error says why) or, after TABLE_HEADER_WAIT_MS,
// busy. waiting, when given, is called once if the lock has to be waited for.
LockResult wait_for_header_lock(int fd, LockKind kind, const std::function<void()>& waiting,
                                SysError* error = nullptr);

// The file a table name stands for: the last component's extension replaced
// by (or given) ".dbf".
std::string table_file_name(std::string_view name);

// Creates an empty table. Never replaces an existing file: the table appears
// complete or not at all, and no temporary file is left behind. 0 on success;
// otherwise -1 with the reason in *reason when given. With created, the new
// file stays open there (not re-read from the name), for table_remove_empty
// should its creator fail to fill it.
int table_create(int field_count, const FieldDescriptor* fields, const char* name,
                 std::string* reason = nullptr, TableHandle* created = nullptr);

// Opens a table for reading and writing, shared with other programs; the
// handle is not open on failure, and its error says why (open_error too
// when the file could not be opened at all).
TableHandle table_open(const char* name);

// Reserves the next record number (the count plus one) and raises the count.
// Holds the header's exclusive lock until table_flush, so that no other node
// reserves the same number; waits at most TABLE_HEADER_WAIT_MS for it, and
// refuses at once when the file system cannot lock at all. Refuses a file
// shorter than its count says, or with more than one record (a killed
// append's, possibly torn) past it, or one no longer under any name
// (removed). 0 when no number could be reserved.
int32_t table_new_record_number(TableHandle& handle);

// What table_new_record_number would do short of reserving: takes the
// header's lock (with the same wait), checks the file against its count, and
// releases the lock; nothing is written. 0 when an append could go ahead,
// else -1 with the reason in the handle's error. Without wait_for_others, a
// header another node holds right now counts as an append going ahead.
int table_check_append(TableHandle& handle, bool wait_for_others = true);

// A non-waiting lock on the record's bytes: 0 taken, 1 held by another
// program (a reader; the header lock already keeps writers off), -1 when the
// file system cannot lock (the error says why).
int table_lock_record(TableHandle& handle, int32_t record_number);
int table_unlock_record(TableHandle& handle, int32_t record_number);

// Encodes the values (one per column, in column order) and writes the whole
// record with a blank deletion flag at its place. 0 on success.
int table_put_record(TableHandle& handle, const TableValue* values, int value_count,
                     int32_t record_number);

// With a reserved record on file: commits it to disk, then writes the count
// and today's date into the header and commits that, so that a count never
// covers a record the disk does not hold. Releases the header. When any step
// fails, or the reserved record was never written, the file is put back
// byte for byte as it was at the reservation. 0 on success.
int table_flush(TableHandle& handle);

// Gives back a reserved record number before anything was written for it:
// the header is released and the file is untouched.
void table_cancel_reservation(TableHandle& handle);

// Takes away a table that holds no record, while the handle's file is still
// the one under the name it was opened or created under, has no other name
// and no other node is appending to it: for a table a run created and then
// could not fill. True when it was removed.
bool table_remove_empty(TableHandle& handle, const char* name);

int table_close(TableHandle& handle);

}  // namespace quill
