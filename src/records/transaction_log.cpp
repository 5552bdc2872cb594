#include "records/transaction_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "host/dos_path.h"
#include "model/draft_record.h"

namespace quill {

namespace {

constexpr const char* MARKER_NAME = "SUCCESS.QLD";

bool write_whole(int fd, const char* text, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void append_log_line(const char* table_name) {
    char line[256];
    int length = std::snprintf(line, sizeof line, "*** %s %s %s %.2f\n", g_draft.ENTRY_DATE.c_str(),
                               g_draft.FIRST_NAME.c_str(), g_draft.LAST_NAME.c_str(),
                               static_cast<double>(g_draft.TOTAL_DUE));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) return;

    // One write to a file opened for appending: lines of nodes that log at
    // the same moment never interleave. The log holds callers' names: owner
    // only.
    std::string path = resolve_dos_path(std::string(table_name) + ".LOG");
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    write_whole(fd, line, static_cast<std::size_t>(length));
    close(fd);
}

void write_success_marker(const char* bbs_directory) {
    char amount[64];
    int length =
        std::snprintf(amount, sizeof amount, "%.2f", static_cast<double>(g_draft.TOTAL_DUE));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof amount) return;

    std::FILE* file = open_dos_file(join_dos_path(bbs_directory, MARKER_NAME), "w");
    if (file == nullptr) return;
    std::fwrite(amount, 1, static_cast<std::size_t>(length), file);
    std::fclose(file);
}

void delete_success_marker(const char* bbs_directory) {
    unlink(resolve_dos_path(join_dos_path(bbs_directory, MARKER_NAME)).c_str());
}

}  // namespace quill
