// Blocking whole-buffer reads and writes of a descriptor: interrupted calls
// are retried, and a call that makes no progress counts as an I/O error.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace quill {

// The whole buffer at offset (pwrite/pread); false with errno set otherwise.
bool write_all_at(int fd, const void* data, std::size_t size, off_t offset);
bool read_all_at(int fd, void* data, std::size_t size, off_t offset);
// The whole buffer at the descriptor's position (write).
bool write_all(int fd, const void* data, std::size_t size);

}  // namespace quill
