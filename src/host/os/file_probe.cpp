/*
 * Checks paths by trying the real operation where it can, and puts the outcome in words. The three
 * probes return an empty string on success and a reason otherwise. The two that take a file also
 * write through exists, which must not be null, and the results are read together: a missing file
 * is an empty string from probe_append but an error text from probe_readable. The other helpers
 * report no error and fall back to a plain answer.
 */
#include "host/os/file_probe.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/os/file_io.h"

namespace quill {

std::string probe_directory_writable(const std::string& dir) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
    std::string name = dir + "/.quill-check-XXXXXX";
    // mkostemp writes the chosen name over the X's, so it needs a writable, terminated copy, and
    // unlink then needs that changed copy.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    const int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return dir + " cannot be written: " + std::strerror(errno);
    close(fd);
    if (unlink(buf.data()) != 0)
        return std::string(buf.data()) +
               " could be created but not removed: " + std::strerror(errno);
    return std::string();
}

std::string probe_append(const std::string& path, bool* exists) {
    *exists = true;
    // Not waiting on a FIFO or a device that stands where the file should be;
    // links as the append itself takes them.
    SysError failure;
    const int fd = open_store_file(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY, 0, failure);
    const int err = failure.err;
    if (fd < 0) {
        // Without O_CREAT the probe leaves a missing file missing; whether its directory would
        // accept a new one is not tested here.
        if (err == ENOENT) {
            *exists = false;
            return std::string();
        }
        if (err < 0) return store_error_text(err);
        return "cannot be opened for appending: " + std::string(std::strerror(err));
    }
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular ? std::string() : "is not a regular file";
}

std::string probe_readable(const std::string& path, bool* exists) {
    *exists = true;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *exists = errno != ENOENT && errno != ENOTDIR;
        return std::strerror(errno);
    }
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char byte = 0;
    const bool readable = regular && (st.st_size == 0 || read(fd, &byte, 1) >= 0);
    // Saved before close, which may change errno.
    const int err = errno;
    close(fd);
    if (!regular) return "is not a regular file";
    return readable ? std::string() : std::strerror(err);
}

std::string real_path_of(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    // A path that cannot be resolved, such as one that does not exist, comes back as given.
    if (real == nullptr) return path;
    std::string out = real;
    std::free(real);
    return out;
}

// "logs/a.txt" gives "logs", "/a.txt" gives "/" and "a.txt" gives ".".
std::string directory_of_path(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool directory_exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string effective_user_name() {
    const uid_t uid = geteuid();
    const passwd* entry = getpwuid(uid);
    // A user id without a passwd entry is given as its number.
    if (entry != nullptr && entry->pw_name != nullptr) return entry->pw_name;
    return std::to_string(uid);
}

}  // namespace quill
