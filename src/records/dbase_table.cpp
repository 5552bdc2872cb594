#include "records/dbase_table.h"

#include <cstdio>
#include <cstring>

#include "host/os/clock.h"
#include "host/os/dos_path.h"
#include "host/os/file_io.h"
#include "host/os/file_lock.h"
#include "host/os/idle.h"
#include "records/dbase_format.h"
#include "records/dbase_reader.h"

namespace quill {

namespace {

constexpr int FILE_HEADER_SIZE = DBF_HEADER_SIZE;
constexpr int DESCRIPTOR_SIZE = DBF_DESCRIPTOR_SIZE;
constexpr int LOCK_RETRY_MS = 20;

void put_le16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

void put_le32(unsigned char* p, uint32_t v) {
    put_le16(p, v & 0xFFFF);
    put_le16(p + 2, v >> 16);
}

// Today's date as the header keeps it: year - 1900, month, day.
void put_update_date(unsigned char* p) {
    LocalTime now = clock().local_time();
    int year = now.year - 1900;
    if (year < 0) year = 0;
    if (year > 255) year = 255;
    p[0] = static_cast<unsigned char>(year);
    p[1] = static_cast<unsigned char>(now.month);
    p[2] = static_cast<unsigned char>(now.day);
}

// The header's first bytes are the lock every appending node takes.
LockResult lock_header(const TableHandle& handle, LockKind kind, SysError* error = nullptr) {
    return lock_bytes(handle.fd, kind, 0, FILE_HEADER_SIZE, error);
}

off_t record_offset(const TableHandle& handle, int32_t record_number) {
    return static_cast<off_t>(handle.header_length) +
           static_cast<off_t>(record_number - 1) * handle.record_length;
}

bool valid_descriptor(const FieldDescriptor& field) {
    std::size_t length = strnlen(field.name, sizeof field.name);
    if (length == 0 || length > 10) return false;
    if (field.width == 0) return false;
    switch (field.type) {
        case 'C':
        case 'N':
            return true;
        case 'D':
            return field.width == 8;
        case 'L':
            return field.width == 1;
        default:
            return false;
    }
}

bool valid_date(const CalendarDate& date) {
    return is_calendar_day(date.year, date.month, date.day);
}

// Copies text into the field, cut to its width and padded with blanks.
void put_text(unsigned char* field, int width, std::string_view text) {
    std::size_t n = text.size() < static_cast<std::size_t>(width) ? text.size() : width;
    if (n > 0) std::memcpy(field, text.data(), n);  // an empty view may have no data at all
    std::memset(field + n, ' ', width - n);
}

void encode_value(unsigned char* field, const FieldDescriptor& desc, const TableValue& value) {
    char text[512];
    switch (desc.type) {
        case 'C':
            put_text(field, desc.width, value.text);
            break;
        case 'N': {
            // Right-aligned with the column's decimals; a longer number keeps
            // its leftmost characters.
            if (std::snprintf(text, sizeof text, "%*.*f", desc.width, desc.decimals, value.number) <
                0)
                text[0] = '\0';
            put_text(field, desc.width, text);
            break;
        }
        case 'D':
            if (valid_date(value.date)) {
                std::snprintf(text, sizeof text, "%04d%02d%02d", value.date.year, value.date.month,
                              value.date.day);
                put_text(field, desc.width, text);
            } else {
                put_text(field, desc.width, "");
            }
            break;
        case 'L': {
            char c = value.logical;
            field[0] = c != '\0' && std::strchr("TtFfYyNn", c) != nullptr ? c : '?';
            break;
        }
        default:
            put_text(field, desc.width, "");
            break;
    }
}

std::string read_failure(const SysError& err) {
    return "cannot be read: " + sys_error_text(err);
}

// The first failure of a sequence of steps: each step runs, the first error stays.
void keep_first(SysError& first, const SysError& next) {
    if (!first.failed()) first = next;
}

// Puts the file back as it was at the reservation; the header stays held.
// Cut back first: on a full disk that is what frees the room.
SysError restore_table(TableHandle& handle) {
    const int64_t counted_end = handle.saved_size - static_cast<int64_t>(handle.saved_tail.size());
    SysError err = truncate_file(handle.fd, handle.saved_size);
    if (!handle.saved_tail.empty())
        keep_first(err, write_at(handle.fd, handle.saved_tail.data(), handle.saved_tail.size(),
                                 counted_end));
    keep_first(err, write_at(handle.fd, handle.saved_head, sizeof handle.saved_head, 0));
    keep_first(err, sync_file(handle.fd));
    return err;
}

void release_header(TableHandle& handle) {
    lock_header(handle, LockKind::release);
    handle.header_held = false;
    handle.reserved_written = false;
}

}  // namespace

std::string table_file_name(std::string_view name) {
    std::string file(name);
    std::size_t slash = file.find_last_of("/\\");
    std::size_t dot = file.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) file.erase(dot);
    return file + ".dbf";
}

int table_create(int field_count, const FieldDescriptor* fields, const char* name,
                 std::string* reason, TableHandle* created) {
    auto refuse = [reason](std::string why) {
        if (reason != nullptr) *reason = std::move(why);
        return -1;
    };
    if (field_count < 1 || field_count > 255 || fields == nullptr || name == nullptr)
        return refuse("no valid columns");
    uint32_t record_length = 1;
    for (int i = 0; i < field_count; ++i) {
        if (!valid_descriptor(fields[i])) return refuse("no valid columns");
        record_length += fields[i].width;
    }
    if (record_length > 0xFFFF) return refuse("records too long");
    uint32_t header_length = FILE_HEADER_SIZE + field_count * DESCRIPTOR_SIZE + 1;

    std::vector<unsigned char> bytes(header_length + 1, 0);
    bytes[0] = 0x03;
    put_update_date(&bytes[1]);
    put_le32(&bytes[4], 0);
    put_le16(&bytes[8], header_length);
    put_le16(&bytes[10], record_length);
    for (int i = 0; i < field_count; ++i) {
        unsigned char* d = &bytes[FILE_HEADER_SIZE + i * DESCRIPTOR_SIZE];
        std::memcpy(d, fields[i].name, strnlen(fields[i].name, sizeof fields[i].name));
        d[11] = static_cast<unsigned char>(fields[i].type);
        d[16] = fields[i].width;
        d[17] = fields[i].decimals;
    }
    bytes[header_length - 1] = DBF_HEADER_END;
    bytes[header_length] = DBF_END_OF_FILE;

    // Written in full before it gets its name: another node never opens a
    // half-written header, and an existing table is never replaced (a link
    // refuses an existing name).
    std::string path = resolve_dos_path(table_file_name(name));
    int fd = -1;
    const SysError err =
        create_file_whole(path, bytes.data(), bytes.size(), created ? &fd : nullptr);
    if (err.failed()) return refuse("cannot be created: " + sys_error_text(err));
    if (created != nullptr) {
        *created = TableHandle{};
        created->fd = fd;
        created->path = path;
        created->fields.assign(fields, fields + field_count);
        created->header_length = static_cast<uint16_t>(header_length);
        created->record_length = static_cast<uint16_t>(record_length);
    }
    return 0;
}

TableHandle table_open(const char* name) {
    TableHandle handle;
    if (name == nullptr) return handle;
    std::string path = resolve_dos_path(table_file_name(name));
    UpdateFile file = open_file_for_update(path);
    if (!file.regular) {
        handle.error = "is not a regular file";
        return handle;
    }
    if (file.fd < 0) {
        handle.open_error = file.open_error;
        handle.error = file.open_error.err < 0
                           ? sys_error_text(file.open_error)
                           : "cannot be opened for writing: " + sys_error_text(file.open_error);
        return handle;
    }
    const int fd = file.fd;
    auto refuse = [&handle, fd](std::string why) {
        handle.error = std::move(why);
        close_file(fd);
        return handle;
    };

    // A file too short for a header is not a table; a read that fails on a
    // file long enough is the disk's fault, not the file's.
    std::vector<unsigned char> header(
        static_cast<std::size_t>(file.size < FILE_HEADER_SIZE ? file.size : FILE_HEADER_SIZE));
    if (SysError err = read_at(fd, header.data(), header.size(), 0); err.failed())
        return refuse(read_failure(err));
    if (header.size() == FILE_HEADER_SIZE) {
        const int64_t length = dbf_le16(&header[8]);
        header.resize(static_cast<std::size_t>(length < file.size ? length : file.size));
        if (header.size() > FILE_HEADER_SIZE) {
            if (SysError err = read_at(fd, header.data(), header.size(), 0); err.failed())
                return refuse(read_failure(err));
        }
    }
    TableLayout layout;
    const std::string not_table = read_table_layout(header, layout);
    if (!not_table.empty()) return refuse(not_table);

    handle.fd = fd;
    handle.path = path;
    handle.fields = layout.fields();
    handle.header_length = static_cast<uint16_t>(layout.header_length);
    handle.record_length = static_cast<uint16_t>(layout.record_length);
    handle.record_count = layout.record_count;
    return handle;
}

LockResult wait_for_header_lock(int fd, LockKind kind, const std::function<void()>& waiting,
                                SysError* error) {
    // Another node appending holds the header only for the few writes of its
    // record, so a short bounded wait is enough.
    const int64_t deadline = clock().monotonic_ms() + TABLE_HEADER_WAIT_MS;
    bool told = false;
    for (;;) {
        const LockResult lock = lock_bytes(fd, kind, 0, FILE_HEADER_SIZE, error);
        if (lock != LockResult::busy || clock().monotonic_ms() >= deadline) return lock;
        if (!told && waiting) waiting();
        told = true;
        idle_sleep(LOCK_RETRY_MS);
    }
}

namespace {

// Takes the header's exclusive lock, waiting at most TABLE_HEADER_WAIT_MS for
// another node, and checks the file against the count as the last node left
// it: head gets the header's first bytes and size the file's length. False
// with the error set, and no lock held, when either fails. With busy given,
// a header another node holds is not waited for: *busy is set instead.
bool take_header(TableHandle& handle, unsigned char (&head)[FILE_HEADER_SIZE], int64_t& size,
                 bool* busy = nullptr) {
    SysError lock_error;
    const LockResult lock = busy != nullptr ? lock_header(handle, LockKind::exclusive, &lock_error)
                                            : wait_for_header_lock(handle.fd, LockKind::exclusive,
                                                                   nullptr, &lock_error);
    if (lock == LockResult::busy && busy != nullptr) {
        *busy = true;
        return false;
    }
    // Without the lock two nodes would write the same record: no append.
    if (lock == LockResult::failed) {
        handle.error = "its header cannot be locked: " + sys_error_text(lock_error);
        return false;
    }
    if (lock == LockResult::busy) {
        handle.error = "another program held its header for " +
                       std::to_string(TABLE_HEADER_WAIT_MS / 1000) + " seconds";
        return false;
    }
    auto refuse = [&handle](std::string why) {
        lock_header(handle, LockKind::release);
        handle.error = std::move(why);
        return false;
    };

    // The count as the last node left it, not as it was at open.
    FileFacts facts;
    SysError err = read_at(handle.fd, head, sizeof head, 0);
    if (!err.failed()) err = file_facts(handle.fd, facts);
    if (err.failed()) return refuse(read_failure(err));
    // The node that created the table took it away again, empty, while this
    // one waited: a record here would go into a file nobody can find.
    if (facts.links == 0) {
        handle.removed = true;
        return refuse("was removed while it was being opened");
    }
    // The sysop moved it away (to archive it) under this lock while this node
    // waited: the record belongs in the table under the name now.
    if (!handle.path.empty()) {
        bool leads = false;
        if (SysError err = name_leads_to_file(handle.fd, handle.path, leads); err.failed())
            return refuse(read_failure(err));
        if (!leads) {
            handle.removed = true;
            return refuse("was moved away while it was being opened");
        }
    }
    uint32_t count = dbf_le32(&head[4]);
    if (count >= 0x7FFFFFFF) return refuse("its header counts too many records");
    int64_t counted_end = static_cast<int64_t>(handle.header_length) +
                          static_cast<int64_t>(count) * handle.record_length;
    size = facts.size;
    if (size < counted_end)
        return refuse("is shorter than the " + std::to_string(count) +
                      " records its header counts");
    // Past the count lies at most what a killed append leaves: one record,
    // possibly torn, and its end-of-file byte. More is somebody else's.
    if (size - counted_end > handle.record_length + 1)
        return refuse("holds more than one record beyond the " + std::to_string(count) +
                      " its header counts");
    return true;
}

}  // namespace

int32_t table_new_record_number(TableHandle& handle) {
    if (!handle.is_open() || handle.header_held) return 0;
    unsigned char head[FILE_HEADER_SIZE];
    int64_t size = 0;
    if (!take_header(handle, head, size)) return 0;
    const uint32_t count = dbf_le32(&head[4]);
    const int64_t counted_end = static_cast<int64_t>(handle.header_length) +
                                static_cast<int64_t>(count) * handle.record_length;

    std::memcpy(handle.saved_head, head, sizeof head);
    handle.saved_size = size;
    handle.saved_tail.assign(static_cast<std::size_t>(size - counted_end), 0);
    if (!handle.saved_tail.empty()) {
        const SysError err =
            read_at(handle.fd, handle.saved_tail.data(), handle.saved_tail.size(), counted_end);
        if (err.failed()) {
            handle.error = read_failure(err);
            lock_header(handle, LockKind::release);
            return 0;
        }
    }

    handle.header_held = true;
    handle.reserved_written = false;
    handle.record_count = count + 1;
    return static_cast<int32_t>(handle.record_count);
}

int table_check_append(TableHandle& handle, bool wait_for_others) {
    if (!handle.is_open() || handle.header_held) return -1;
    unsigned char head[FILE_HEADER_SIZE];
    int64_t size = 0;
    bool busy = false;
    // Another node appending to it right now is proof enough that it takes drafts.
    if (!take_header(handle, head, size, wait_for_others ? nullptr : &busy)) return busy ? 0 : -1;
    lock_header(handle, LockKind::release);
    return 0;
}

int table_lock_record(TableHandle& handle, int32_t record_number) {
    if (!handle.is_open() || record_number < 1) return -1;
    SysError err;
    switch (lock_bytes(handle.fd, LockKind::exclusive, record_offset(handle, record_number),
                       handle.record_length, &err)) {
        case LockResult::taken:
            return 0;
        case LockResult::busy:
            return 1;
        case LockResult::failed:
            break;
    }
    handle.error = "the record cannot be locked: " + sys_error_text(err);
    return -1;
}

int table_unlock_record(TableHandle& handle, int32_t record_number) {
    if (!handle.is_open() || record_number < 1) return -1;
    return lock_bytes(handle.fd, LockKind::release, record_offset(handle, record_number),
                      handle.record_length) == LockResult::taken
               ? 0
               : -1;
}

int table_put_record(TableHandle& handle, const TableValue* values, int value_count,
                     int32_t record_number) {
    if (!handle.is_open() || values == nullptr ||
        value_count != static_cast<int>(handle.fields.size()))
        return -1;
    if (record_number < 1 || static_cast<uint32_t>(record_number) > handle.record_count) return -1;

    // The reserved last record carries the end-of-file byte after it.
    bool last = handle.header_held && static_cast<uint32_t>(record_number) == handle.record_count;
    std::vector<unsigned char> record(handle.record_length + (last ? 1 : 0));
    record[0] = ' ';
    std::size_t offset = 1;
    for (int i = 0; i < value_count; ++i) {
        encode_value(&record[offset], handle.fields[i], values[i]);
        offset += handle.fields[i].width;
    }
    if (last) record[handle.record_length] = DBF_END_OF_FILE;

    const SysError err =
        write_at(handle.fd, record.data(), record.size(), record_offset(handle, record_number));
    if (err.failed()) {
        handle.error = "the record cannot be written: " + sys_error_text(err);
        return -1;
    }
    if (last) handle.reserved_written = true;
    return 0;
}

int table_flush(TableHandle& handle) {
    if (!handle.is_open()) return -1;
    if (!handle.header_held) {
        const SysError err = sync_file(handle.fd);
        if (!err.failed()) return 0;
        handle.error = "cannot be synced to disk: " + sys_error_text(err);
        return -1;
    }
    // The record reaches the disk before the count that covers it: after a
    // crash at any point the count matches whole records.
    std::string failure;
    if (!handle.reserved_written) {
        failure = handle.error.empty() ? "the record was not written" : handle.error;
    } else if (SysError err = sync_file_data(handle.fd); err.failed()) {
        failure = "the record cannot be synced to disk: " + sys_error_text(err);
    } else {
        unsigned char stamp[7];
        put_update_date(stamp);
        put_le32(&stamp[3], handle.record_count);
        if (err = write_at(handle.fd, stamp, sizeof stamp, 1); err.failed())
            failure = "its header cannot be written: " + sys_error_text(err);
        else if (err = sync_file(handle.fd); err.failed())
            failure = "its header cannot be synced to disk: " + sys_error_text(err);
    }
    if (failure.empty()) {
        release_header(handle);
        return 0;
    }
    if (SysError err = restore_table(handle); err.failed())
        failure += "; putting the file back as it was failed too: " + sys_error_text(err);
    --handle.record_count;
    release_header(handle);
    handle.error = std::move(failure);
    return -1;
}

void table_cancel_reservation(TableHandle& handle) {
    if (!handle.is_open() || !handle.header_held) return;
    --handle.record_count;
    release_header(handle);
}

bool table_remove_empty(TableHandle& handle, const char* name) {
    if (!handle.is_open() || handle.header_held || name == nullptr) return false;
    // Busy: another node is appending to it, so it is theirs now. A file
    // system that cannot lock lets no node append, so there is nobody to race.
    LockResult lock = lock_header(handle, LockKind::exclusive);
    if (lock == LockResult::busy) return false;
    // Where this handle found the file: a path look-up that fails now must
    // not lead the check to another name.
    std::string path = handle.path.empty() ? resolve_dos_path(table_file_name(name)) : handle.path;
    unsigned char head[FILE_HEADER_SIZE];
    FileFacts have;
    bool same = false;
    bool ours = !name_is_file(handle.fd, path, have, same).failed() && same && have.links == 1 &&
                have.size <= handle.header_length + 1 &&
                !read_at(handle.fd, head, sizeof head, 0).failed() && dbf_le32(&head[4]) == 0;
    bool removed = ours && !remove_file(path).failed();
    if (lock == LockResult::taken) lock_header(handle, LockKind::release);
    return removed;
}

int table_close(TableHandle& handle) {
    if (!handle.is_open()) return -1;
    bool closed = !close_file(handle.fd).failed();  // also drops any lock still held
    handle.fd = -1;
    handle.header_held = false;
    handle.reserved_written = false;
    return closed ? 0 : -1;
}

}  // namespace quill
