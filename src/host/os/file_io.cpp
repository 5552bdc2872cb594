#include "host/os/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/os/file_probe.h"
#include "host/os/whole_io.h"

namespace quill {

namespace {

const SystemCalls& sys() {
    return system_calls();
}

std::string temporary_name(const std::string& path) {
    return path + "." + std::string(TEMPORARY_SUFFIX_LENGTH, 'X');
}

SysError write_synced(int fd, const void* data, std::size_t size) {
    if (!write_all_at(fd, data, size, 0)) return failed_call("pwrite");
    if (sys().fsync(fd) != 0) return failed_call("fsync");
    return {};
}

// One write call: the bytes are on file whole, or the write failed.
SysError write_once(int fd, const void* data, std::size_t size) {
    ssize_t n;
    do {
        n = sys().write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return failed_call("write");
    if (static_cast<std::size_t>(n) != size) return {"write", ENOSPC};  // a short write: disk full
    return {};
}

// Built in an unnamed file and linked into place once complete: nothing is
// left behind under any name when a step fails. -2 when the file system has
// no unnamed files. fd stays open on success.
int create_unnamed(const std::string& path, const void* data, std::size_t size, int& fd,
                   SysError& err) {
    fd = sys().open(directory_of_path(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = failed_call("open");
        return (err.err == EOPNOTSUPP || err.err == EISDIR || err.err == EINVAL) ? -2 : -1;
    }
    err = write_synced(fd, data, size);
    if (err.failed()) {
        sys().close(fd);
        return -1;
    }
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    if (sys().linkat(AT_FDCWD, proc_path, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    err = failed_call("linkat");
    sys().close(fd);
    if (err.err == ENOENT && sys().access("/proc/self/fd", F_OK) != 0) return -2;  // no /proc
    return -1;
}

// Gives the complete temporary its name without replacing a file there. A
// rename that refuses an existing name leaves the file one name at every
// moment; a link and an unlink, where the file system has no such rename,
// give it two for an instant.
int name_temporary(const std::string& temp, const std::string& path, SysError& err) {
    if (sys().renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    err = failed_call("renameat2");
    if (err.err != EINVAL && err.err != ENOSYS && err.err != ENOTSUP) return -1;
    const int linked = sys().link(temp.c_str(), path.c_str());
    err = linked == 0 ? SysError{} : failed_call("link");
    sys().unlink(temp.c_str());
    return linked;
}

// The same with a named temporary file, removed on every way out.
int create_named(const std::string& path, const void* data, std::size_t size, int& fd,
                 SysError& err) {
    std::string temp = temporary_name(path);
    fd = sys().mkostemp(temp.data(), O_CLOEXEC);  // created 0600, read and write
    if (fd < 0) {
        err = failed_call("mkostemp");
        return -1;
    }
    err = write_synced(fd, data, size);
    if (err.failed()) {
        sys().close(fd);
        sys().unlink(temp.c_str());
        return -1;
    }
    if (name_temporary(temp, path, err) == 0) return 0;
    sys().unlink(temp.c_str());
    sys().close(fd);
    if (err.err != EPERM && err.err != ENOTSUP && err.err != ENOSYS) return -1;

    // A file system without hard links: create the name exclusively instead,
    // and take it away again if it cannot be completed.
    fd = sys().open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = failed_call("open");
        return -1;
    }
    err = write_synced(fd, data, size);
    if (!err.failed()) return 0;
    sys().close(fd);
    sys().unlink(path.c_str());
    return -1;
}

}  // namespace

SysError create_file_whole(const std::string& path, const void* data, std::size_t size,
                           int* kept_fd) {
    SysError err;
    int fd = -1;
    int result = create_unnamed(path, data, size, fd, err);
    if (result == -2) result = create_named(path, data, size, fd, err);
    if (result < 0) return err.failed() ? err : SysError{"open", EIO};
    if (kept_fd != nullptr)
        *kept_fd = fd;
    else
        sys().close(fd);
    // The new name on disk as well, before anything is trusted to it.
    int dir = sys().open(directory_of_path(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dir >= 0) {
        sys().fsync(dir);
        sys().close(dir);
    }
    return {};
}

std::string store_error_text(int err) {
    switch (err) {
        case REFUSED_FOREIGN_LINK:
            return "is a symbolic link that belongs to neither the door's user nor root, so "
                   "it is not followed: name the real file on taken line 3 of the "
                   "configuration";
        case REFUSED_HARD_LINKS:
            return "has more than one hard link, so another name leads to the same file: "
                   "name a file of one name on taken line 3 of the configuration";
        case REFUSED_NOT_REGULAR:
            return "is not a regular file";
        default:
            return std::strerror(err);
    }
}

std::string sys_error_text(const SysError& error) {
    if (error.err < 0) return store_error_text(error.err);
    return store_error_text(error.err) + " (" + (error.call != nullptr ? error.call : "?") + ")";
}

int open_store_file(const std::string& path, int flags, unsigned mode, SysError& err) {
    // A chain of links as long as the kernel's own limit.
    constexpr int MOST_LINKS = 40;
    std::string current = path;
    for (int links = 0; links <= MOST_LINKS; ++links) {
        int fd = sys().open(current.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            struct stat st {};
            if (sys().fstat(fd, &st) != 0) {
                err = failed_call("fstat");
                sys().close(fd);
                return -1;
            }
            if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
                sys().close(fd);
                err = {"fstat", REFUSED_HARD_LINKS};
                return -1;
            }
            return fd;
        }
        if (errno != ELOOP) {
            err = failed_call("open");
            return -1;
        }
        // The last component is a link: its owner and its target are read
        // from the one link object, so it cannot be swapped in between.
        int link_fd = sys().open(current.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (link_fd < 0) {
            err = failed_call("open");
            return -1;
        }
        struct stat st {};
        if (sys().fstat(link_fd, &st) != 0) {
            err = failed_call("fstat");
            sys().close(link_fd);
            return -1;
        }
        if (!S_ISLNK(st.st_mode)) {
            sys().close(link_fd);
            continue;  // no longer a link: opened again as what it is now
        }
        if (st.st_uid != geteuid() && st.st_uid != 0) {
            sys().close(link_fd);
            err = {"fstat", REFUSED_FOREIGN_LINK};
            return -1;
        }
        char target[PATH_MAX];
        const ssize_t n = sys().readlinkat(link_fd, "", target, sizeof target - 1);
        if (n < 0) err = failed_call("readlinkat");
        sys().close(link_fd);
        if (n < 0) return -1;
        target[n] = '\0';
        current =
            target[0] == '/' ? std::string(target) : directory_of_path(current) + "/" + target;
    }
    err = {"open", ELOOP};
    return -1;
}

namespace {

// The table as an open regular file, or why not.
UpdateFile regular_file(int fd, const SysError& err) {
    UpdateFile file;
    if (fd < 0) {
        file.open_error = err;
        return file;
    }
    struct stat st {};
    if (sys().fstat(fd, &st) != 0) {
        file.open_error = failed_call("fstat");
        sys().close(fd);
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.regular = false;
        sys().close(fd);
        return file;
    }
    // Left non-blocking when the flags cannot be read: harmless on a regular file.
    const int flags = sys().fcntl_flags(fd, F_GETFL, 0);
    if (flags >= 0) sys().fcntl_flags(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.fd = fd;
    file.size = st.st_size;
    return file;
}

}  // namespace

// Not waiting on a FIFO or a device that stands where the file should be.
UpdateFile open_file_for_update(const std::string& path) {
    SysError err;
    const int fd = open_store_file(path, O_RDWR | O_NONBLOCK | O_NOCTTY, 0, err);
    return regular_file(fd, err);
}

// The sysop's own reading of a table: the name is followed as given.
UpdateFile open_file_read_only(const std::string& path) {
    const int fd = sys().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    return regular_file(fd, fd < 0 ? failed_call("open") : SysError{});
}

namespace {

void take_facts(const struct stat& st, FileFacts& facts) {
    facts.size = st.st_size;
    facts.links = st.st_nlink;
    facts.device = st.st_dev;
    facts.inode = st.st_ino;
}

bool name_gone(int err) {
    return err == ENOENT || err == ENOTDIR;
}

}  // namespace

SysError file_facts(int fd, FileFacts& facts) {
    struct stat st {};
    if (sys().fstat(fd, &st) != 0) return failed_call("fstat");
    take_facts(st, facts);
    return {};
}

SysError name_is_file(int fd, const std::string& path, FileFacts& facts, bool& same) {
    same = false;
    if (SysError err = file_facts(fd, facts); err.failed()) return err;
    struct stat named {};
    if (sys().lstat(path.c_str(), &named) != 0)
        return name_gone(errno) ? SysError{} : failed_call("lstat");
    same = facts.device == named.st_dev && facts.inode == named.st_ino;
    return {};
}

SysError name_leads_to_file(int fd, const std::string& path, bool& leads) {
    leads = false;
    struct stat open_file {};
    struct stat named {};
    if (sys().fstat(fd, &open_file) != 0) return failed_call("fstat");
    if (sys().stat(path.c_str(), &named) != 0)
        return name_gone(errno) ? SysError{} : failed_call("stat");
    leads = open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
    return {};
}

SysError read_at(int fd, void* data, std::size_t size, int64_t offset) {
    if (read_all_at(fd, data, size, static_cast<off_t>(offset))) return {};
    return failed_call("pread");
}

SysError write_at(int fd, const void* data, std::size_t size, int64_t offset) {
    if (write_all_at(fd, data, size, static_cast<off_t>(offset))) return {};
    return failed_call("pwrite");
}

SysError sync_file(int fd) {
    return sys().fsync(fd) == 0 ? SysError{} : failed_call("fsync");
}

SysError sync_file_data(int fd) {
    return sys().fdatasync(fd) == 0 ? SysError{} : failed_call("fdatasync");
}

SysError truncate_file(int fd, int64_t size) {
    return sys().ftruncate(fd, static_cast<off_t>(size)) == 0 ? SysError{}
                                                              : failed_call("ftruncate");
}

SysError close_file(int fd) {
    return sys().close(fd) == 0 ? SysError{} : failed_call("close");
}

SysError remove_file(const std::string& path) {
    return sys().unlink(path.c_str()) == 0 ? SysError{} : failed_call("unlink");
}

SysError remove_file_if_present(const std::string& path) {
    if (sys().unlink(path.c_str()) == 0 || name_gone(errno)) return {};
    const SysError err = failed_call("unlink");
    // A read-only directory refuses even to delete what is not there.
    struct stat st {};
    if (sys().lstat(path.c_str(), &st) != 0 && name_gone(errno)) return {};
    return err;
}

SysError append_whole(const std::string& path, const void* data, std::size_t size) {
    SysError err;
    // Not waiting on a FIFO that stands where the log should be.
    int fd =
        open_store_file(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY, 0600, err);
    if (fd < 0) return err;
    struct stat st {};
    if (sys().fstat(fd, &st) != 0) {
        err = failed_call("fstat");
        sys().close(fd);
        return err;
    }
    if (!S_ISREG(st.st_mode)) {
        sys().close(fd);
        return {"fstat", REFUSED_NOT_REGULAR};
    }
    sys().fcntl_flags(fd, F_SETFL, O_APPEND);
    err = write_once(fd, data, size);
    if (sys().close(fd) != 0 && !err.failed()) err = failed_call("close");
    return err;
}

SysError replace_file_whole(const std::string& path, const void* data, std::size_t size,
                            unsigned mode) {
    std::string temp = temporary_name(path);
    int fd = sys().mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failed_call("mkostemp");
    SysError err = sys().fchmod(fd, mode) == 0 ? write_once(fd, data, size) : failed_call("fchmod");
    if (sys().close(fd) != 0 && !err.failed()) err = failed_call("close");
    if (!err.failed() && sys().rename(temp.c_str(), path.c_str()) != 0) err = failed_call("rename");
    if (err.failed()) sys().unlink(temp.c_str());
    return err;
}

SysError open_for_reading_error(const std::string& path) {
    int fd = sys().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return failed_call("open");
    sys().close(fd);
    return {};
}

}  // namespace quill
