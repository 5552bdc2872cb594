/*
 * Forwards each entry of a table of function pointers to the system call of the same name, and
 * decides which table a caller gets. A caller fetches the table through system_calls() for each
 * operation and calls an entry; when that fails, failed_call() turns errno into a SysError. The
 * constant table serves until a run is bound, after which the copy in that run's OsState is used.
 */
#include "host/os/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/os/os_state.h"

namespace quill {

namespace {

// Constant-initialized: read-only after loading, the same for every run.
constexpr SystemCalls SYSTEM{
    .open = [](const char* path, int flags,
               unsigned mode) { return ::open(path, flags, static_cast<mode_t>(mode)); },
    .mkostemp = [](char* name_template, int flags) { return ::mkostemp(name_template, flags); },
    .pread = [](int fd, void* data, std::size_t size,
                off_t offset) { return ::pread(fd, data, size, offset); },
    .pwrite = [](int fd, const void* data, std::size_t size,
                 off_t offset) { return ::pwrite(fd, data, size, offset); },
    .write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
    .fsync = [](int fd) { return ::fsync(fd); },
    .fdatasync = [](int fd) { return ::fdatasync(fd); },
    .ftruncate = [](int fd, off_t size) { return ::ftruncate(fd, size); },
    .fchmod = [](int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); },
    .fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); },
    .lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); },
    .stat = [](const char* path, struct stat* st) { return ::stat(path, st); },
    .access = [](const char* path, int mode) { return ::access(path, mode); },
    .readlinkat = [](int dir_fd, const char* path, char* target,
                     std::size_t size) { return ::readlinkat(dir_fd, path, target, size); },
    .renameat2 = [](int from_dir, const char* from, int to_dir, const char* to,
                    unsigned flags) { return ::renameat2(from_dir, from, to_dir, to, flags); },
    .rename = [](const char* from, const char* to) { return ::rename(from, to); },
    .linkat = [](int from_dir, const char* from, int to_dir, const char* to,
                 int flags) { return ::linkat(from_dir, from, to_dir, to, flags); },
    .link = [](const char* from, const char* to) { return ::link(from, to); },
    .unlink = [](const char* path) { return ::unlink(path); },
    .fcntl_lock = [](int fd, int command,
                     struct flock* lock) { return ::fcntl(fd, command, lock); },
    .fcntl_flags = [](int fd, int command, int flags) { return ::fcntl(fd, command, flags); },
    .close = [](int fd) { return ::close(fd); },
};

}  // namespace

// Returned by value, so a test can change one entry of its copy, pass it to set_system_calls, and
// leave the others reaching the system.
SystemCalls real_system_calls() {
    return SYSTEM;
}

const SystemCalls& system_calls() {
    // A reference into the run's state, not a copy: a later set_system_calls shows through it.
    if (OsState* state = bound_os_state()) return state->calls;
    return SYSTEM;
}

// Copies the whole table, so every entry a caller may use must be filled in.
void set_system_calls(const SystemCalls& calls) {
    os_state().calls = calls;
}

SysError failed_call(const char* call) {
    // Read errno before another call can change it. A zero errno becomes EIO, since err 0 would
    // make failed() report success.
    return SysError{call, errno != 0 ? errno : EIO};
}

}  // namespace quill
