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

std::string temporary_name(const std::string& path) {
    return path + "." + std::string(TEMPORARY_SUFFIX_LENGTH, 'X');
}

bool write_synced(int fd, const void* data, std::size_t size) {
    return write_all_at(fd, data, size, 0) && fsync(fd) == 0;
}

// One write call: the bytes are on file whole, or the write failed.
bool write_once(int fd, const void* data, std::size_t size) {
    ssize_t n;
    do {
        n = write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    if (n >= 0 && static_cast<std::size_t>(n) != size) errno = ENOSPC;  // a short write: disk full
    return n >= 0 && static_cast<std::size_t>(n) == size;
}

// Built in an unnamed file and linked into place once complete: nothing is
// left behind under any name when a step fails. -2 when the file system has
// no unnamed files. fd stays open on success.
int create_unnamed(const std::string& path, const void* data, std::size_t size, int& fd, int& err) {
    fd = open(directory_of_path(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
        return (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) ? -2 : -1;
    }
    if (!write_synced(fd, data, size)) {
        err = errno;
        close(fd);
        return -1;
    }
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    int linked = linkat(AT_FDCWD, proc_path, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    err = errno;
    if (linked == 0) return 0;
    close(fd);
    if (err == ENOENT && access("/proc/self/fd", F_OK) != 0) return -2;  // no /proc
    return -1;
}

// Gives the complete temporary its name without replacing a file there. A
// rename that refuses an existing name leaves the file one name at every
// moment; a link and an unlink, where the file system has no such rename,
// give it two for an instant.
int name_temporary(const std::string& temp, const std::string& path) {
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    int linked = link(temp.c_str(), path.c_str());
    int err = errno;
    unlink(temp.c_str());
    errno = err;
    return linked;
}

// The same with a named temporary file, removed on every way out.
int create_named(const std::string& path, const void* data, std::size_t size, int& fd, int& err) {
    std::string temp = temporary_name(path);
    fd = mkostemp(temp.data(), O_CLOEXEC);  // created 0600, read and write
    if (fd < 0) {
        err = errno;
        return -1;
    }
    bool written = write_synced(fd, data, size);
    err = errno;
    if (!written) {
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    int named = name_temporary(temp, path);
    err = errno;
    if (named == 0) return 0;
    unlink(temp.c_str());
    close(fd);
    if (err != EPERM && err != ENOTSUP && err != ENOSYS) return -1;

    // A file system without hard links: create the name exclusively instead,
    // and take it away again if it cannot be completed.
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    written = write_synced(fd, data, size);
    err = errno;
    if (written) return 0;
    close(fd);
    unlink(path.c_str());
    return -1;
}

// The errno of a failed step, put back after the clean-up calls.
int failure(int err) {
    errno = err;
    return err;
}

}  // namespace

int create_file_whole(const std::string& path, const void* data, std::size_t size, int* kept_fd) {
    int err = 0;
    int fd = -1;
    int result = create_unnamed(path, data, size, fd, err);
    if (result == -2) result = create_named(path, data, size, fd, err);
    if (result < 0) return failure(err != 0 ? err : EIO);
    if (kept_fd != nullptr)
        *kept_fd = fd;
    else
        close(fd);
    // The new name on disk as well, before anything is trusted to it.
    int dir = open(directory_of_path(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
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

int open_store_file(const std::string& path, int flags, unsigned mode, int& err) {
    // A chain of links as long as the kernel's own limit.
    constexpr int MOST_LINKS = 40;
    std::string current = path;
    for (int links = 0; links <= MOST_LINKS; ++links) {
        int fd = open(current.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd >= 0) {
            struct stat st {};
            if (fstat(fd, &st) != 0) {
                err = errno;
                close(fd);
                return -1;
            }
            if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
                close(fd);
                err = REFUSED_HARD_LINKS;
                return -1;
            }
            return fd;
        }
        if (errno != ELOOP) {
            err = errno;
            return -1;
        }
        // The last component is a link: its owner and its target are read
        // from the one link object, so it cannot be swapped in between.
        int link_fd = open(current.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (link_fd < 0) {
            err = errno;
            return -1;
        }
        struct stat st {};
        if (fstat(link_fd, &st) != 0) {
            err = errno;
            close(link_fd);
            return -1;
        }
        if (!S_ISLNK(st.st_mode)) {
            close(link_fd);
            continue;  // no longer a link: opened again as what it is now
        }
        if (st.st_uid != geteuid() && st.st_uid != 0) {
            close(link_fd);
            err = REFUSED_FOREIGN_LINK;
            return -1;
        }
        char target[PATH_MAX];
        const ssize_t n = readlinkat(link_fd, "", target, sizeof target - 1);
        err = errno;
        close(link_fd);
        if (n < 0) return -1;
        target[n] = '\0';
        current =
            target[0] == '/' ? std::string(target) : directory_of_path(current) + "/" + target;
    }
    err = ELOOP;
    return -1;
}

namespace {

// The table as an open regular file, or why not.
UpdateFile regular_file(int fd, int err) {
    UpdateFile file;
    if (fd < 0) {
        file.open_errno = err;
        return file;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file.regular = false;
        close(fd);
        return file;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.fd = fd;
    file.size = st.st_size;
    return file;
}

}  // namespace

// Not waiting on a FIFO or a device that stands where the file should be.
UpdateFile open_file_for_update(const std::string& path) {
    int err = 0;
    const int fd = open_store_file(path, O_RDWR | O_NONBLOCK | O_NOCTTY, 0, err);
    return regular_file(fd, err);
}

// The sysop's own reading of a table: the name is followed as given.
UpdateFile open_file_read_only(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    return regular_file(fd, fd < 0 ? errno : 0);
}

namespace {

void take_facts(const struct stat& st, FileFacts& facts) {
    facts.size = st.st_size;
    facts.links = st.st_nlink;
    facts.device = st.st_dev;
    facts.inode = st.st_ino;
}

}  // namespace

bool file_facts(int fd, FileFacts& facts) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    take_facts(st, facts);
    return true;
}

bool name_is_file(int fd, const std::string& path, FileFacts& facts) {
    struct stat named {};
    return file_facts(fd, facts) && lstat(path.c_str(), &named) == 0 &&
           facts.device == named.st_dev && facts.inode == named.st_ino;
}

bool name_leads_to_file(int fd, const std::string& path) {
    struct stat open_file {};
    struct stat named {};
    return fstat(fd, &open_file) == 0 && stat(path.c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

bool sync_file(int fd) {
    return fsync(fd) == 0;
}

bool sync_file_data(int fd) {
    return fdatasync(fd) == 0;
}

bool truncate_file(int fd, int64_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool close_file(int fd) {
    return close(fd) == 0;
}

int remove_file(const std::string& path) {
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

int remove_file_if_present(const std::string& path) {
    if (unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return 0;
    int err = errno;
    // A read-only directory refuses even to delete what is not there.
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return 0;
    return failure(err);
}

int append_whole(const std::string& path, const void* data, std::size_t size) {
    int err = 0;
    // Not waiting on a FIFO that stands where the log should be.
    int fd =
        open_store_file(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY, 0600, err);
    if (fd < 0) return err;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        err = S_ISREG(st.st_mode) ? errno : REFUSED_NOT_REGULAR;
        close(fd);
        return failure(err);
    }
    fcntl(fd, F_SETFL, O_APPEND);
    bool written = write_once(fd, data, size);
    err = errno;
    if (close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    return written ? 0 : failure(err);
}

int replace_file_whole(const std::string& path, const void* data, std::size_t size, unsigned mode) {
    std::string temp = temporary_name(path);
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    bool written = fchmod(fd, static_cast<mode_t>(mode)) == 0 && write_once(fd, data, size);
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
        return failure(err);
    }
    return 0;
}

int open_for_reading_error(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

}  // namespace quill
