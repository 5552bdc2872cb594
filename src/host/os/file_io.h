// The files the store keeps: each operation is the whole run of system calls
// behind one of its steps, so the flags (close-on-exec, no waiting on a FIFO),
// the modes and the sync points are chosen here and nowhere else. Every
// call goes through the table a test may replace (system_calls.h), and a
// failure comes back as one SysError, the call that failed and its errno,
// which the store passes up unchanged: nothing above the host reads errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/os/system_calls.h"

namespace quill {

// What mkostemp puts after a temporary file's name and its dot: this many
// letters and digits. Leftovers of a killed run are known by it.
inline constexpr std::size_t TEMPORARY_SUFFIX_LENGTH = 6;

// Creates path, mode 0600, holding the bytes and synced before it gets its
// name: an unnamed file linked into place, else a temporary one beside it
// (path.XXXXXX) renamed or linked there, else (no hard links) the name
// created exclusively and removed again when it cannot be completed. Never
// replaces an existing file and leaves nothing behind on failure; the
// directory is synced once the name is there. With kept_fd, the new file
// stays open there for reading and writing, so that its creator can tell it
// from any file later put under the name.
SysError create_file_whole(const std::string& path, const void* data, std::size_t size,
                           int* kept_fd = nullptr);

// The store's own refusals of a file, beside the errnos: a symbolic link at
// the file's last component that neither the door's user nor root owns (so
// another user may have made it, to lead the door's writes elsewhere), and a
// file that has more than one name; and something that is not a regular file.
inline constexpr int REFUSED_FOREIGN_LINK = -1;
inline constexpr int REFUSED_HARD_LINKS = -2;
inline constexpr int REFUSED_NOT_REGULAR = -3;
// strerror for an errno, the refusal in words for the three above.
std::string store_error_text(int err);
// The same for a failure, followed by the call that failed: "No space left
// on device (pwrite)". A refusal stands alone.
std::string sys_error_text(const SysError& error);

// Opens one of the store's files (flags for open, close-on-exec added): a
// symbolic link at its last component is followed only when the door's user
// or root owns it, each link of a chain checked on the very link that is
// read; directories on the way may be links of anyone's. A file with more
// than one hard link is refused once open. The descriptor, or -1 with the
// failure or refusal in err.
int open_store_file(const std::string& path, int flags, unsigned mode, SysError& err);

// An existing file opened for reading and writing, close-on-exec. The open
// does not wait on a FIFO or a device that stands there; the descriptor is
// blocking again once it is known to be a regular file.
struct UpdateFile {
    int fd = -1;          // open when >= 0
    SysError open_error;  // why it could not be opened (ENOENT: no such file), or a refusal
    bool regular = true;  // false: something that is not a regular file is there (not kept open)
    int64_t size = 0;     // its length when opened
};
UpdateFile open_file_for_update(const std::string& path);
// The same, for reading only: for the sysop's commands that must not write.
UpdateFile open_file_read_only(const std::string& path);

// What the store asks about an open file (fstat).
struct FileFacts {
    int64_t size = 0;
    uint64_t links = 0;  // 0: removed from every name while still open
    uint64_t device = 0;
    uint64_t inode = 0;
};
SysError file_facts(int fd, FileFacts& facts);
// same: path (not followed through a symbolic link) names the open file fd
// (false when nothing is there); facts are fd's.
SysError name_is_file(int fd, const std::string& path, FileFacts& facts, bool& same);
// leads: path, followed through symbolic links, still leads to the open
// file fd; false once the file was renamed away or another put in its place.
SysError name_leads_to_file(int fd, const std::string& path, bool& leads);

// The whole buffer at offset (pread, pwrite; interrupted calls retried).
SysError read_at(int fd, void* data, std::size_t size, int64_t offset);
SysError write_at(int fd, const void* data, std::size_t size, int64_t offset);

// fsync, fdatasync, ftruncate and close.
SysError sync_file(int fd);
SysError sync_file_data(int fd);
SysError truncate_file(int fd, int64_t size);
SysError close_file(int fd);

// Removes the name (ENOENT when there was none).
SysError remove_file(const std::string& path);
// No error when nothing is under the name afterwards: removed, or never
// there (also when a read-only directory refuses to remove what is not
// there); else the removal's.
SysError remove_file_if_present(const std::string& path);

// Appends the bytes to path (created mode 0600) in one write to a file
// opened for appending (open_store_file's rules): writers of the same moment
// never interleave. Something there that is not a regular file is refused
// without waiting on it. A short write counts as a full disk
// (ENOSPC).
SysError append_whole(const std::string& path, const void* data, std::size_t size);

// Writes the bytes to a temporary file beside path (path.XXXXXX), gives it
// the mode and renames it over path: a reader finds the old file or the new
// one, never half of it. The temporary goes on failure.
SysError replace_file_whole(const std::string& path, const void* data, std::size_t size,
                            unsigned mode);

// Opens path for reading and closes it again: why it did not open, if not.
SysError open_for_reading_error(const std::string& path);

}  // namespace quill
