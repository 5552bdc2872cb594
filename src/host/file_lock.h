// Sharing a file with other programs while the door reads it. DOS opened such
// files "deny write"; on Linux an advisory read lock says the same to every
// program that honours locks.
#pragma once

#include <cstdio>

namespace quill {

// Takes a shared read lock on the whole of an open file; the lock goes when
// the file is closed. False only when another program holds the file locked
// for writing (a file system without locks counts as a lock taken).
bool lock_file_for_reading(std::FILE* file);

}  // namespace quill
