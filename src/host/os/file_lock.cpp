#include "host/os/file_lock.h"

#include <fcntl.h>

#include <cerrno>

#include "host/os/system_calls.h"

namespace quill {

namespace {

// A refusal that means "another holder", as opposed to a file system that
// cannot lock at all.
bool held_elsewhere(int err) {
    return err == EAGAIN || err == EACCES;
}

}  // namespace

bool lock_file_for_reading(std::FILE* file) {
    if (file == nullptr) return false;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however long it grows
    if (system_calls().fcntl_lock(fileno(file), F_SETLK, &lock) == 0) return true;
    return !held_elsewhere(errno);
}

LockResult lock_bytes(int fd, LockKind kind, off_t start, off_t length, SysError* error) {
    struct flock lock {};
    lock.l_type = kind == LockKind::shared      ? F_RDLCK
                  : kind == LockKind::exclusive ? F_WRLCK
                                                : F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    lock.l_pid = 0;
    int result;
    do {
        result = system_calls().fcntl_lock(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return LockResult::taken;
    if (held_elsewhere(errno)) return LockResult::busy;
    if (error != nullptr) *error = failed_call("fcntl");
    return LockResult::failed;
}

}  // namespace quill
