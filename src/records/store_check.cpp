/*
 * Tries the table, the log and the marker's directory on the real disk and turns each answer into
 * a StoreCheck. The table and log checks share one rule: a file that exists must open for
 * appending, and one that is absent passes when its directory can be written to. The table and
 * then the log decide whether a draft can be stored; the marker's place is a separate check.
 */
#include "records/store_check.h"

#include <cerrno>
#include <cstring>

#include "host/os/dos_path.h"
#include "host/os/file_probe.h"
#include "records/dbase_table.h"
#include "records/member_table.h"
#include "records/record_outcome.h"

namespace quill {

namespace {

// Both texts are taken by value because a failure may rewrite them: when the look-up stopped at a
// directory, the result names that directory instead of the file asked for.
StoreCheck found(bool ok, std::string path, std::string finding) {
    if (!ok) name_where_look_up_stopped(path, finding);
    return StoreCheck{ok, std::move(path), std::move(finding)};
}

// A file still to be created: its directory must take it.
StoreCheck new_file_place(const std::string& path) {
    const std::string why = probe_directory_writable(directory_of_path(path));
    if (!why.empty()) return found(false, path, "is not there and cannot be created: " + why);
    return found(true, path,
                 "not there yet (the first draft creates it); its directory can take it");
}

}  // namespace

StoreCheck check_member_table(const char* table_name, bool wait_for_others) {
    const std::string name = std::string(table_name) + ".dbf";
    const std::string path = resolve_dos_path(table_file_name(name));
    TableHandle table = table_open(name.c_str());
    // Absence is sorted out before the other open errors, since ENOENT alone can still end in
    // success.
    if (!table.is_open() && table.open_error.err == ENOENT) return new_file_place(path);
    if (!table.is_open()) return found(false, path, table.error);
    if (!is_member_table_layout(table)) {
        table_close(table);
        return found(false, path,
                     "is not the member table (not its 36 columns, 1185-byte header and "
                     "592-byte records)");
    }
    const bool appendable = table_check_append(table, wait_for_others) == 0;
    // The error text and the count are copied out while the handle is open, so that one close
    // serves both returns below.
    const std::string why = table.error;
    const uint32_t records = table.record_count;
    table_close(table);
    if (!appendable) return found(false, path, why);
    return found(true, path,
                 "opened for appending, its header locked and released (" +
                     std::to_string(records) + " records)");
}

StoreCheck check_log_file(const char* table_name) {
    const std::string path = resolve_dos_path(std::string(table_name) + ".LOG");
    bool exists = true;
    const std::string why = probe_append(path, &exists);
    // The flag decides first: for an absent log, why is not looked at and the directory settles
    // the result.
    if (!exists) return new_file_place(path);
    if (!why.empty()) return found(false, path, why);
    return found(true, path, "can be appended to");
}

StoreCheck check_store_takes_draft(const char* table_name) {
    StoreCheck table = check_member_table(table_name, false);
    if (!table.ok) return table;
    return check_log_file(table_name);
}

StoreCheck check_marker_place(const char* bbs_directory) {
    const std::string path = resolve_dos_path(join_dos_path(bbs_directory, "SUCCESS.QLD"));
    const std::string why = probe_directory_writable(directory_of_path(path));
    if (!why.empty()) return found(false, path, "cannot be written: " + why);
    // The probe's own answer is dropped; the flag changes the wording, never the result.
    bool earlier = true;
    probe_readable(path, &earlier);
    return found(true, path,
                 std::string("can be written (a file of our own created and removed beside it)") +
                     (earlier ? "; an earlier one is there, which the next run deletes" : ""));
}

}  // namespace quill
