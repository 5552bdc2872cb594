#include "records/transaction_log.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/os/dos_path.h"
#include "model/draft_record.h"
#include "records/member_table.h"

namespace quill {

namespace {

constexpr const char* MARKER_NAME = "SUCCESS.QLD";

RecordOutcome failed(std::string path, int err) {
    return RecordOutcome{false, std::move(path), std::strerror(err)};
}

// One write call: a line or a marker is on file whole, or the write failed.
bool write_once(int fd, const char* text, std::size_t size) {
    ssize_t n;
    do {
        n = write(fd, text, size);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && static_cast<std::size_t>(n) != size) errno = ENOSPC;  // a short write: disk full
    return n >= 0 && static_cast<std::size_t>(n) == size;
}

}  // namespace

RecordOutcome append_log_line(const DraftRecord& draft, const char* table_name) {
    std::string path = resolve_dos_path(std::string(table_name) + ".LOG");
    const StoredNames names = stored_names(draft);
    char line[256];
    int length = std::snprintf(line, sizeof line, "*** %s %s %s %.2f\n", draft.ENTRY_DATE.c_str(),
                               names.first.c_str(), names.last.c_str(),
                               static_cast<double>(draft.TOTAL_DUE));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line)
        return RecordOutcome{false, path, "the line is too long"};

    // One write to a file opened for appending: lines of nodes that log at
    // the same moment never interleave. The log holds callers' names: owner
    // only.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return failed(path, errno);
    bool written = write_once(fd, line, static_cast<std::size_t>(length));
    int err = errno;
    if (close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written) return failed(path, err);
    return RecordOutcome{true, path, ""};
}

namespace {

// What mkostemp makes of the marker's name: ".XXXXXX" of letters and digits
// after it. Nothing else that starts with the marker's name is ours.
constexpr std::size_t TEMP_SUFFIX = 6;

bool marker_temporary(const std::string& name) {
    const std::size_t base = std::strlen(MARKER_NAME);
    if (name.size() != base + 1 + TEMP_SUFFIX ||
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
    std::string temp = path + "." + std::string(TEMP_SUFFIX, 'X');
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failed(path, errno);
    bool written =
        fchmod(fd, 0644) == 0 && write_once(fd, amount, static_cast<std::size_t>(length));
    int err = errno;
    if (close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (written && rename(temp.c_str(), path.c_str()) != 0) {
        written = false;
        err = errno;
    }
    if (!written) {
        unlink(temp.c_str());
        return failed(path, err);
    }
    return RecordOutcome{true, path, ""};
}

RecordOutcome remove_marker_leftovers(const char* bbs_directory) {
    const std::string directory = resolve_dos_path(bbs_directory);
    RecordOutcome outcome;
    for (const std::string& name : directory_names(directory)) {
        if (!marker_temporary(name)) continue;
        std::string path = join_dos_path(directory, name);
        if (unlink(path.c_str()) != 0 && errno != ENOENT && outcome.ok)
            outcome = failed(path, errno);
    }
    return outcome;
}

RecordOutcome delete_success_marker(const char* bbs_directory) {
    std::string path = resolve_dos_path(join_dos_path(bbs_directory, MARKER_NAME));
    if (unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR)
        return RecordOutcome{true, path, ""};
    int err = errno;
    // A read-only directory refuses even to delete what is not there.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return RecordOutcome{true, path, ""};
    return failed(path, err);
}

}  // namespace quill
