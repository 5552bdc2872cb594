#include "records/transaction_log.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/os/dos_path.h"
#include "host/os/file_io.h"
#include "model/draft_record.h"
#include "records/member_table.h"

namespace quill {

namespace {

constexpr const char* MARKER_NAME = "SUCCESS.QLD";

RecordOutcome failed(std::string path, const SysError& err) {
    RecordOutcome outcome{false, std::move(path), sys_error_text(err)};
    name_where_look_up_stopped(outcome.path, outcome.reason);
    return outcome;
}

}  // namespace

RecordOutcome append_log_line(const DraftRecord& draft, const char* table_name) {
    std::string path = resolve_dos_path(std::string(table_name) + ".LOG");
    const StoredNames names = stored_names(draft);
    char line[256];
    int length = std::snprintf(line, sizeof line, "*** %s %s %s %.2f\n",
                               entry_date_text(draft).c_str(), names.first.c_str(),
                               names.last.c_str(), static_cast<double>(draft.TOTAL_DUE));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line)
        return RecordOutcome{false, path, "the line is too long"};

    // One write to a file opened for appending: lines of nodes that log at
    // the same moment never interleave. The log holds callers' names: owner
    // only.
    const SysError err = append_whole(path, line, static_cast<std::size_t>(length));
    if (err.failed()) return failed(path, err);
    return RecordOutcome{true, path, ""};
}

namespace {

// What replacing the marker leaves when it is killed: the marker's name, a
// dot and the temporary suffix. Nothing else that starts with it is ours.
bool marker_temporary(const std::string& name) {
    const std::size_t base = std::strlen(MARKER_NAME);
    if (name.size() != base + 1 + TEMPORARY_SUFFIX_LENGTH ||
        strncasecmp(name.c_str(), MARKER_NAME, base) != 0 || name[base] != '.')
        return false;
    for (std::size_t i = base + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

}  // namespace

RecordOutcome write_success_marker(const DraftRecord& draft, const char* bbs_directory) {
    std::string path = resolve_dos_path(join_dos_path(bbs_directory, MARKER_NAME));
    char amount[64];
    int length = std::snprintf(amount, sizeof amount, "%.2f", static_cast<double>(draft.TOTAL_DUE));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof amount)
        return RecordOutcome{false, path, "the amount cannot be written"};

    // Written beside it and renamed into place: the BBS never reads half a
    // marker.
    const SysError err = replace_file_whole(path, amount, static_cast<std::size_t>(length), 0644);
    if (err.failed()) return failed(path, err);
    return RecordOutcome{true, path, ""};
}

RecordOutcome remove_marker_leftovers(const char* bbs_directory) {
    const std::string directory = resolve_dos_path(bbs_directory);
    RecordOutcome outcome;
    for (const std::string& name : directory_names(directory)) {
        if (!marker_temporary(name)) continue;
        std::string path = join_dos_path(directory, name);
        const SysError err = remove_file(path);
        if (err.failed() && err.err != ENOENT && outcome.ok) outcome = failed(path, err);
    }
    return outcome;
}

RecordOutcome delete_success_marker(const char* bbs_directory) {
    std::string path = resolve_dos_path(join_dos_path(bbs_directory, MARKER_NAME));
    const SysError err = remove_file_if_present(path);
    if (err.failed()) return failed(path, err);
    return RecordOutcome{true, path, ""};
}

}  // namespace quill
