// Sharing a file with other programs while the door reads or appends to it.
// DOS opened such files with sharing modes; on Linux advisory locks say the
// same to every program that honours them.
#pragma once

#include <sys/types.h>

#include <cstdio>

#include "host/os/system_calls.h"

namespace quill {

// Takes a shared read lock on the whole of an open file; the lock goes when
// the file is closed. False only when another program holds the file locked
// for writing (a file system without locks counts as a lock taken).
bool lock_file_for_reading(std::FILE* file);

// A non-waiting lock on bytes of a file, held by the open file description
// (so two descriptors of one process exclude each other as two nodes do).
enum class LockResult {
    taken,
    busy,    // another holder has it: worth waiting for
    failed,  // the file system cannot lock (ENOLCK, ...): error says why
};
enum class LockKind { shared, exclusive, release };
LockResult lock_bytes(int fd, LockKind kind, off_t start, off_t length, SysError* error = nullptr);

}  // namespace quill
