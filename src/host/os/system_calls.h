// The system calls behind the store's files, in one table a test may
// replace (os_state().calls): a unit test then fails any one of them, the
// nth call or every call of a kind, without strace or a shim around the
// door. Every entry behaves as the system call of its name: -1 with errno.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

struct stat;
struct flock;

namespace quill {

struct SystemCalls {
    int (*open)(const char* path, int flags, unsigned mode);
    int (*mkostemp)(char* name_template, int flags);
    ssize_t (*pread)(int fd, void* data, std::size_t size, off_t offset);
    ssize_t (*pwrite)(int fd, const void* data, std::size_t size, off_t offset);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*fdatasync)(int fd);
    int (*ftruncate)(int fd, off_t size);
    int (*fchmod)(int fd, unsigned mode);
    int (*fstat)(int fd, struct stat* st);
    int (*lstat)(const char* path, struct stat* st);
    int (*stat)(const char* path, struct stat* st);
    int (*access)(const char* path, int mode);
    ssize_t (*readlinkat)(int dir_fd, const char* path, char* target, std::size_t size);
    int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
    int (*rename)(const char* from, const char* to);
    int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*fcntl_lock)(int fd, int command, struct flock* lock);  // F_SETLK, F_OFD_SETLK
    int (*fcntl_flags)(int fd, int command, int flags);          // F_GETFL, F_SETFL
    int (*close)(int fd);
};

// The system's own calls.
SystemCalls real_system_calls();

// The table in use: the bound run's, else the system's (for what runs
// before any run is bound).
const SystemCalls& system_calls();
// A test's table for this run; real_system_calls() puts the system's back.
void set_system_calls(const SystemCalls& calls);

// How one of the host's file operations failed: the call and its errno (or
// one of file_io's refusals, below zero). No error: err 0.
struct SysError {
    const char* call = nullptr;
    int err = 0;
    bool failed() const { return err != 0; }
};

// The errno of the call that just failed, as a SysError.
SysError failed_call(const char* call);

}  // namespace quill
