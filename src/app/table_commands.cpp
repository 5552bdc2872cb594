/*
 * Turns a dBASE table into either a list of findings or CSV on standard output. Both commands
 * start with read_named_table, which fills a ReadTable with one snapshot of the bytes, and from
 * then on they work on that copy alone. Export keeps its messages on standard error, so that they
 * do not mix with the CSV. A failed reading step passes its status straight on.
 */
#include "app/table_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/os/dos_path.h"
#include "model/code_page_437.h"
#include "records/dbase_reader.h"
#include "records/table_verify.h"

namespace quill {

namespace {

// The problem lines a report shows before it only counts the rest.
constexpr int SHOWN_PROBLEMS = 50;

// Path and snapshot are replaced together when the fallback file is used, so messages name the
// file whose bytes were read.
struct ReadTable {
    std::string path;  // as the sysop gave it, or the file a table name stands for
    TableSnapshot snapshot;
};

// The table named on the command line, read whole under the shared lock;
// a name as the configuration gives it (MEMBERS, C:\BILLS\MEMBERS) finds
// the door's file when no file has the very name. 2 and a line on standard
// error when it cannot be read.
int read_named_table(const char* command, int argc, char** argv, ReadTable& table) {
    // argv[1] is the command itself, so exactly one word may follow it.
    if (argc != 3 || argv[2] == nullptr || argv[2][0] == '\0') {
        std::fprintf(stderr, "Usage: quill %s TABLE\n", command);
        return 2;
    }
    table.path = argv[2];
    auto waiting = [&table]() {
        std::fprintf(stderr, "quill: %s: a door is appending to it; waiting (at most %d s)\n",
                     shown_pc_text(table.path).c_str(), TABLE_HEADER_WAIT_MS / 1000);
    };
    table.snapshot = take_table_snapshot(table.path, waiting);
    // Only a missing file leads to the second name. One that exists under the given name but
    // cannot be read is reported as it is, not swapped for another.
    if (!table.snapshot.taken && table.snapshot.open_errno == ENOENT) {
        const std::string door_file = resolve_dos_path(table_file_name(table.path));
        if (door_file != table.path) {
            TableSnapshot other = take_table_snapshot(door_file, waiting);
            // Any result but a missing file is taken over, even a failed one: a permission error
            // on the door's file is then told with that file's path. If this file is missing too,
            // the message keeps the name the sysop typed.
            if (other.open_errno != ENOENT) {
                table.path = door_file;
                table.snapshot = std::move(other);
            }
        }
    }
    if (table.snapshot.taken) return 0;
    std::fprintf(stderr, "quill %s: %s %s\n", command, shown_pc_text(table.path).c_str(),
                 table.snapshot.error.c_str());
    return 2;
}

// Record 3, field NAME and offset 120 give "record 3, NAME, byte 120: "; a record of 0 and an
// empty field drop out, leaving "byte 120: ".
std::string where(const TableFinding& finding) {
    std::string at;
    if (finding.record > 0) at = "record " + std::to_string(finding.record) + ", ";
    if (!finding.field.empty()) at += finding.field + ", ";
    return at + "byte " + std::to_string(finding.offset) + ": ";
}

std::string plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string summary(const TableLayout& layout, bool member_layout) {
    char updated[16];
    // The year byte counts from 1900, so 124 prints as 2024. A proper date needs 10 characters and
    // the terminator; snprintf keeps a damaged one within the buffer.
    std::snprintf(updated, sizeof updated, "%04d-%02d-%02d", 1900 + layout.updated[0],
                  layout.updated[1], layout.updated[2]);
    return "dBASE III table, " + plural(layout.columns.size(), "column", "columns") +
           (member_layout ? " (the member table's)" : "") + ", " +
           std::to_string(layout.record_length) + "-byte records, " +
           plural(layout.record_count, "record", "records") + " counted, last updated " + updated;
}

// A value for a CSV field: the table's code page 437 as UTF-8, quoted
// when it holds a comma, a quote or a line end (RFC 4180).
void append_csv_field(const std::string& pc_text, std::string& out) {
    // Converting before the quoting test is sound: bytes below 0x80 stay as they are, and UTF-8
    // builds the other glyphs from bytes of 0x80 and above, which cannot pass for a comma or a
    // quote.
    std::string text;
    for (unsigned char c : pc_text) {
        if (c < 0x80)
            text += static_cast<char>(c);
        else
            append_utf8(cp437_glyph(c), text);
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        // A quote inside the value is doubled: 5" disk becomes "5"" disk".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

// Only findings marked as problems decide the status; a table with nothing but notes is still
// sound.
int run_verify_command(int argc, char** argv) {
    ReadTable table;
    if (int status = read_named_table("--verify", argc, argv, table); status != 0) return status;
    const std::string name = shown_pc_text(table.path);
    const TableVerification v = verify_table(table.snapshot.bytes);
    if (v.is_table)
        std::printf("%s: %s\n", name.c_str(), summary(v.layout, v.member_layout).c_str());
    if (table.snapshot.unlocked)
        std::printf(
            "NOTE: its file system cannot lock, so it was read without the door's lock "
            "(no door appends to it there)\n");
    int shown = 0;
    for (const TableFinding& finding : v.findings) {
        // The counter rises for problems alone, so notes are printed even after the 50th problem.
        // With 53 problems the first 50 are shown and the line after the loop counts 3 more.
        if (finding.problem && ++shown > SHOWN_PROBLEMS) continue;
        // What is no table at all is said of the file, not of a byte of it.
        const std::string text =
            v.is_table ? where(finding) + finding.what : table.path + " " + finding.what;
        std::printf("%s: %s\n", finding.problem ? "PROBLEM" : "NOTE", shown_pc_text(text).c_str());
    }
    const int64_t problems = v.problems();
    if (problems > SHOWN_PROBLEMS)
        std::printf("... and %lld more problems\n",
                    static_cast<long long>(problems - SHOWN_PROBLEMS));
    if (problems > 0) {
        std::printf("%s is not sound: %s\n", name.c_str(),
                    plural(problems, "problem", "problems").c_str());
        return 1;
    }
    // The temporary strings behind these c_str() calls live until the whole printf expression
    // ends, so the pointers stay valid while it prints.
    std::printf("%s is sound: %s%s\n", name.c_str(),
                plural(v.layout.record_count, "record", "records").c_str(),
                v.deleted > 0
                    ? (", " + std::to_string(v.deleted) + " of them marked deleted").c_str()
                    : "");
    return 0;
}

// The CSV is built whole in memory and written in one go, so a file that is no table leaves
// standard output empty and a single test covers the write errors.
int run_export_command(int argc, char** argv) {
    ReadTable table;
    if (int status = read_named_table("--export", argc, argv, table); status != 0) return status;
    const std::string name = shown_pc_text(table.path);
    const std::vector<unsigned char>& bytes = table.snapshot.bytes;
    TableLayout layout;
    // An empty string means the layout was read; otherwise the text completes a message that
    // begins with the file's name.
    const std::string not_table = read_table_layout(bytes, layout);
    if (!not_table.empty()) {
        std::fprintf(stderr, "quill --export: %s %s; nothing exported\n", name.c_str(),
                     not_table.c_str());
        return 1;
    }

    std::string csv;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        if (i > 0) csv += ',';
        const FieldDescriptor& field = layout.columns[i].field;
        // strnlen, because a name that fills the whole array has no terminator to stop at.
        append_csv_field(std::string(field.name, strnlen(field.name, sizeof field.name)), csv);
    }
    csv += "\r\n";
    // The loop follows the records the bytes really hold, not the header's count, so that a file
    // cut short is not read past its end. Record numbers start at 1.
    const int64_t whole = whole_records(layout, static_cast<int64_t>(bytes.size()));
    int64_t deleted = 0;
    for (int64_t n = 1; n <= whole; ++n) {
        const unsigned char* record = &bytes[table_record_offset(layout, n)];
        // Left out as dBASE readers leave them out.
        if (record[0] == '*') {
            ++deleted;
            continue;
        }
        for (std::size_t i = 0; i < layout.columns.size(); ++i) {
            if (i > 0) csv += ',';
            const TableColumn& column = layout.columns[i];
            append_csv_field(shown_field_value(column.field, record + column.offset), csv);
        }
        csv += "\r\n";
    }
    // fwrite may only have filled stdio's buffer; a full disk can show itself as late as the
    // flush.
    if (std::fwrite(csv.data(), 1, csv.size(), stdout) != csv.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "quill --export: standard output cannot take the CSV: %s\n",
                     std::strerror(errno));
        return 2;
    }
    if (deleted > 0)
        std::fprintf(stderr, "quill --export: %s: %s marked deleted left out\n", name.c_str(),
                     plural(deleted, "record", "records").c_str());
    // The CSV is already out by now, so this status 1 comes with output: a header counting 10 over
    // 8 whole records exports those 8, less the deleted ones.
    if (whole < layout.record_count) {
        std::fprintf(stderr,
                     "quill --export: %s holds %lld whole records of the %u its header counts; "
                     "those exported (quill --verify says more)\n",
                     name.c_str(), static_cast<long long>(whole), layout.record_count);
        return 1;
    }
    return 0;
}

}  // namespace quill
