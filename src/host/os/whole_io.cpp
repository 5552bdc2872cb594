#include "host/os/whole_io.h"

#include <unistd.h>

#include <cerrno>

#include "host/os/system_calls.h"

namespace quill {

namespace {

// One loop for the three: op moves at most size bytes at offset (ignored by
// a plain write) and returns what it moved.
template <typename Op>
bool move_all(Op op, unsigned char* data, std::size_t size, off_t offset) {
    while (size > 0) {
        ssize_t n = op(data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;  // no progress and no reason given
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

unsigned char* bytes(const void* data) {
    return static_cast<unsigned char*>(const_cast<void*>(data));
}

}  // namespace

bool write_all_at(int fd, const void* data, std::size_t size, off_t offset) {
    return move_all([fd](unsigned char* p, std::size_t n,
                         off_t at) { return system_calls().pwrite(fd, p, n, at); },
                    bytes(data), size, offset);
}

bool read_all_at(int fd, void* data, std::size_t size, off_t offset) {
    return move_all([fd](unsigned char* p, std::size_t n,
                         off_t at) { return system_calls().pread(fd, p, n, at); },
                    bytes(data), size, offset);
}

bool write_all(int fd, const void* data, std::size_t size) {
    return move_all(
        [fd](unsigned char* p, std::size_t n, off_t) { return system_calls().write(fd, p, n); },
        bytes(data), size, 0);
}

}  // namespace quill
