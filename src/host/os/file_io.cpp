#include "host/os/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
// no unnamed files.
int create_unnamed(const std::string& path, const void* data, std::size_t size, int& err) {
    int fd = open(directory_of_path(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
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
    close(fd);
    if (linked != 0 && err == ENOENT && access("/proc/self/fd", F_OK) != 0) return -2;  // no /proc
    return linked == 0 ? 0 : -1;
}

// The same with a named temporary file, removed on every way out.
int create_named(const std::string& path, const void* data, std::size_t size, int& err) {
    std::string temp = temporary_name(path);
    int fd = mkostemp(temp.data(), O_CLOEXEC);  // created 0600
    if (fd < 0) {
        err = errno;
        return -1;
    }
    bool written = write_synced(fd, data, size);
    err = errno;
    close(fd);
    if (!written) {
        unlink(temp.c_str());
        return -1;
    }
    int linked = link(temp.c_str(), path.c_str());
    err = errno;
    unlink(temp.c_str());
    if (linked == 0) return 0;
    if (err != EPERM && err != ENOTSUP && err != ENOSYS) return -1;

    // A file system without hard links: create the name exclusively instead,
    // and take it away again if it cannot be completed.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    written = write_synced(fd, data, size);
    err = errno;
    close(fd);
    if (!written) unlink(path.c_str());
    return written ? 0 : -1;
}

// The errno of a failed step, put back after the clean-up calls.
int failure(int err) {
    errno = err;
    return err;
}

}  // namespace

int create_file_whole(const std::string& path, const void* data, std::size_t size) {
    int err = 0;
    int result = create_unnamed(path, data, size, err);
    if (result == -2) result = create_named(path, data, size, err);
    if (result < 0) return failure(err != 0 ? err : EIO);
    // The new name on disk as well, before anything is trusted to it.
    int dir = open(directory_of_path(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

namespace {

UpdateFile open_regular_file(const std::string& path, int access) {
    UpdateFile file;
    // Not waiting on a FIFO or a device that stands where the file should be.
    int fd = open(path.c_str(), access | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        file.open_errno = errno;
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

UpdateFile open_file_for_update(const std::string& path) {
    return open_regular_file(path, O_RDWR);
}

UpdateFile open_file_read_only(const std::string& path) {
    return open_regular_file(path, O_RDONLY);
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
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    bool written = write_once(fd, data, size);
    int err = errno;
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
