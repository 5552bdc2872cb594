/*
 * Reads a dBASE III table in stages: take_table_snapshot copies the whole file into memory under a
 * shared lock, read_table_layout checks the header and works out where each column lies, and the
 * remaining functions find records and interpret field bytes. The later stages work on memory
 * alone and never touch the file. Failures come back as text, with an empty string meaning
 * success; the phrases start with a verb, so a caller can put a file or field name before them.
 * Offsets may be used only once read_table_layout has returned an empty string.
 */
#include "records/dbase_reader.h"

#include <cstdio>
#include <cstring>

#include "host/os/file_io.h"
#include "records/dbase_format.h"

namespace quill {

namespace {

constexpr uint32_t FILE_HEADER_SIZE = DBF_HEADER_SIZE;
constexpr uint32_t DESCRIPTOR_SIZE = DBF_DESCRIPTOR_SIZE;

bool blank(unsigned char c) {
    return c == ' ';
}

// Text without its trailing blanks and zero bytes, as readers show it.
std::string trimmed_text(const unsigned char* bytes, int width) {
    // Leading blanks stay, as they belong to the text; a field of blanks and zero bytes alone
    // gives an empty string.
    int end = width;
    while (end > 0 && (blank(bytes[end - 1]) || bytes[end - 1] == '\0'))
        --end;
    return std::string(reinterpret_cast<const char*>(bytes), end);
}

// Any other value without the blanks around it.
std::string trimmed(const unsigned char* bytes, int width) {
    int begin = 0;
    int end = width;
    while (end > 0 && blank(bytes[end - 1]))
        --end;
    // The end was cut first, so a field of nothing but blanks has end 0 and this loop does not
    // run.
    while (begin < end && blank(bytes[begin]))
        ++begin;
    return std::string(reinterpret_cast<const char*>(bytes) + begin, end - begin);
}

// The zero meant here is the digit '0', not the zero byte: "00000000" passes.
bool only_blanks_and_zeros(const unsigned char* bytes, int width) {
    for (int i = 0; i < width; ++i)
        if (bytes[i] != ' ' && bytes[i] != '0') return false;
    return true;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// A number as dBASE stores one: a sign, digits, a point and decimals.
bool number_text(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    bool digits = false;
    while (i < text.size() && digit(text[i])) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && digit(text[i])) {
            ++i;
            digits = true;
        }
    }
    // At least one digit is needed and nothing may follow: "-.5" and "5." pass, while "-", "." and
    // "1 2" do not.
    return digits && i == text.size();
}

// The stored bytes in quotes, a control byte as \xNN.
std::string quoted(const unsigned char* bytes, int width) {
    std::string text = "\"";
    for (int i = 0; i < width; ++i) {
        if (bytes[i] < 0x20 || bytes[i] == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", bytes[i]);
            text += escape;
        } else {
            text += static_cast<char>(bytes[i]);
        }
    }
    return text + "\"";
}

}  // namespace

// The mask keeps the result at two digits, so it fits the buffer whatever value is passed.
std::string hex_byte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

// Sets taken only after the whole file has been read; otherwise error says why not and bytes is
// empty. A lock that cannot be had at all still lets the read go on, marked by unlocked, but one
// that stays busy ends it.
TableSnapshot take_table_snapshot(const std::string& path, const std::function<void()>& waiting) {
    TableSnapshot snapshot;
    UpdateFile file = open_file_read_only(path);
    if (!file.regular) {
        snapshot.error = "is not a regular file";
        return snapshot;
    }
    if (file.fd < 0) {
        snapshot.open_errno = file.open_error.err;
        snapshot.error = "cannot be opened: " + sys_error_text(file.open_error);
        return snapshot;
    }
    // The door takes this lock exclusively for each append: while it is held
    // shared, no append is under way and none starts.
    switch (wait_for_header_lock(file.fd, LockKind::shared, waiting)) {
        case LockResult::taken:
            break;
        case LockResult::failed:
            // The door appends nothing where it cannot lock, so the file
            // cannot change under the read.
            snapshot.unlocked = true;
            break;
        case LockResult::busy:
            snapshot.error = "another program held its header for " +
                             std::to_string(TABLE_HEADER_WAIT_MS / 1000) +
                             " seconds (a door's append takes well under one); nothing was read";
            close_file(file.fd);
            return snapshot;
    }
    // The length under the lock, not at the open: an append may have ended
    // in between.
    FileFacts facts;
    // The size is compared with the limit before the buffer is allocated, so an oversized file
    // costs no memory.
    if (SysError err = file_facts(file.fd, facts); err.failed()) {
        snapshot.error = "cannot be read: " + sys_error_text(err);
    } else if (facts.size > TABLE_SNAPSHOT_LIMIT) {
        snapshot.error = "is larger than " + std::to_string(TABLE_SNAPSHOT_LIMIT >> 20) +
                         " MiB, more than this command reads";
    } else {
        snapshot.bytes.resize(static_cast<std::size_t>(facts.size));
        // This reuses the err declared in the if above, whose scope extends over its else
        // branches.
        err = read_at(file.fd, snapshot.bytes.data(), snapshot.bytes.size(), 0);
        if (!err.failed())
            snapshot.taken = true;
        else
            snapshot.error = "cannot be read: " + sys_error_text(err);
    }
    close_file(file.fd);
    // A failed read may have filled part of the buffer, so nothing of it is handed on.
    if (!snapshot.taken) snapshot.bytes.clear();
    return snapshot;
}

std::vector<FieldDescriptor> TableLayout::fields() const {
    std::vector<FieldDescriptor> all;
    all.reserve(columns.size());
    for (const TableColumn& column : columns)
        all.push_back(column.field);
    return all;
}

// The checks build on each other: the fixed header must be present before its bytes are indexed,
// and the stated header length must lie within bytes before the descriptors are walked. After a
// failure, layout may hold the values read so far.
std::string read_table_layout(const std::vector<unsigned char>& bytes, TableLayout& layout) {
    layout = TableLayout{};
    const std::size_t size = bytes.size();
    if (size < FILE_HEADER_SIZE)
        return "is not a dBASE III table: its " + std::to_string(size) +
               " bytes are too few for a header";
    layout.version = bytes[0];
    if (layout.version == 0x83)
        return "is a dBASE III table with a memo file (first byte 0x83), not one QUILL reads";
    if (layout.version != 0x03)
        return "is not a dBASE III table: its first byte is " + hex_byte(layout.version) +
               ", not 0x03";
    std::memcpy(layout.updated, &bytes[1], 3);
    layout.record_count = dbf_le32(&bytes[4]);
    layout.header_length = dbf_le16(&bytes[8]);
    layout.record_length = dbf_le16(&bytes[10]);
    // The least is 32 + 32 + 1 = 65 bytes: the fixed part, one descriptor and the end mark.
    if (layout.header_length < FILE_HEADER_SIZE + DESCRIPTOR_SIZE + 1)
        return "is not a dBASE III table: its header length " +
               std::to_string(layout.header_length) + " leaves no room for a column";
    if (layout.header_length > size)
        return "is not a dBASE III table: its header is cut short (" + std::to_string(size) +
               " of the " + std::to_string(layout.header_length) + " bytes it says)";

    // Columns of widths 10 and 8 start at offsets 1 and 11 and leave offset at 19, which must
    // equal the record length checked below.
    uint32_t offset = 1;  // the deletion flag comes first
    std::size_t pos = FILE_HEADER_SIZE;
    while (pos + DESCRIPTOR_SIZE <= layout.header_length && bytes[pos] != DBF_HEADER_END) {
        TableColumn column;
        std::memcpy(column.field.name, &bytes[pos], 10);
        column.field.name[10] = '\0';
        column.field.type = static_cast<char>(bytes[pos + 11]);
        column.field.width = bytes[pos + 16];
        column.field.decimals = bytes[pos + 17];
        column.offset = offset;
        offset += column.field.width;
        layout.columns.push_back(column);
        pos += DESCRIPTOR_SIZE;
    }
    // The loop also stops when no whole descriptor fits, so the mark itself is checked here, after
    // the bound on pos. Bytes between the mark and the end of the header are accepted.
    if (pos >= layout.header_length || bytes[pos] != DBF_HEADER_END)
        return "is not a dBASE III table: its column descriptors have no end mark (0x0D) "
               "within its " +
               std::to_string(layout.header_length) + "-byte header";
    if (layout.columns.empty()) return "is not a dBASE III table: it has no columns";
    if (offset != layout.record_length)
        return "is not a dBASE III table: its header gives " +
               std::to_string(layout.record_length) + "-byte records, its columns " +
               std::to_string(offset);
    return "";
}

// Records count from 1, and the result points at the deletion flag. With a 97-byte header and
// 19-byte records, record 3 starts at 97 + 2 * 19 = 135.
int64_t table_record_offset(const TableLayout& layout, int64_t n) {
    return static_cast<int64_t>(layout.header_length) + (n - 1) * layout.record_length;
}

int64_t whole_records(const TableLayout& layout, int64_t file_size) {
    if (layout.record_length == 0 || file_size < layout.header_length) return 0;
    // The division drops a partly written last record, and the smaller of this and the header's
    // count wins. With a 97-byte header and 19-byte records, a 140-byte file holds 43 / 19 = 2
    // whole records, even if the header says 3.
    const int64_t present = (file_size - layout.header_length) / layout.record_length;
    return present < layout.record_count ? present : layout.record_count;
}

// The caller must make sure that eight bytes are there. If one is not a digit, date stays
// untouched; digits that name no real day, such as 19990231, fill date but still return false.
bool stored_date(const unsigned char* bytes, CalendarDate& date) {
    for (int i = 0; i < 8; ++i)
        if (!digit(static_cast<char>(bytes[i]))) return false;
    auto number = [bytes](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i)
            n = n * 10 + (bytes[i] - '0');
        return n;
    };
    date.year = number(0, 4);
    date.month = number(4, 2);
    date.day = number(6, 2);
    return is_calendar_day(date.year, date.month, date.day);
}

// Gives a readable form where the bytes fit the column's type: 19990105 in a D column becomes
// 1999-01-05. Bytes that do not fit fall through to the end and are shown as stored, less the
// blanks around them, so bad data stays visible.
std::string shown_field_value(const FieldDescriptor& field, const unsigned char* bytes) {
    const int width = field.width;
    switch (field.type) {
        case 'C':
            return trimmed_text(bytes, width);
        case 'D': {
            CalendarDate date;
            if (width == 8 && stored_date(bytes, date)) {
                char text[16];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
                return text;
            }
            if (only_blanks_and_zeros(bytes, width)) return "";
            break;
        }
        case 'L':
            // strchr also finds the string's closing zero, so a zero byte has to be ruled out
            // separately.
            if (width == 1 && std::strchr("TtYy", bytes[0]) != nullptr && bytes[0] != '\0')
                return "T";
            if (width == 1 && std::strchr("FfNn", bytes[0]) != nullptr && bytes[0] != '\0')
                return "F";
            if (width == 1 && (bytes[0] == '?' || bytes[0] == ' ')) return "";
            break;
        default:
            break;
    }
    return trimmed(bytes, width);
}

// Returns an empty string for a value that fits its type. It is stricter than shown_field_value,
// which trims zero bytes at the end of a text; here they count as control bytes.
std::string field_value_fault(const FieldDescriptor& field, const unsigned char* bytes) {
    const int width = field.width;
    switch (field.type) {
        case 'C':
            for (int i = 0; i < width; ++i)
                if (bytes[i] < 0x20 || bytes[i] == 0x7F)
                    return "holds the control byte " + hex_byte(bytes[i]) + " at its byte " +
                           std::to_string(i + 1);
            return "";
        case 'N': {
            const std::string text = trimmed(bytes, width);
            // A blank number column holds no value, which is not a fault.
            if (text.empty() || number_text(text)) return "";
            return quoted(bytes, width) + " is not a number";
        }
        case 'D': {
            CalendarDate date;
            // The width is tested first because stored_date reads eight bytes whatever the
            // column's width.
            if (width == 8 && (stored_date(bytes, date) || only_blanks_and_zeros(bytes, width)))
                return "";
            return quoted(bytes, width) + " is not a date (YYYYMMDD, or blanks for none)";
        }
        case 'L':
            if (width == 1 && bytes[0] != '\0' && std::strchr("TtYyFfNn? ", bytes[0]) != nullptr)
                return "";
            return quoted(bytes, width) + " is not a logical (T, F, Y, N, ? or a blank)";
        // Other column types are not judged.
        default:
            return "";
    }
}

}  // namespace quill
