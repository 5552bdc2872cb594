// Whether the door could write where it will write, found out without
// leaving a trace: for `quill --check`, which must not change any file of
// the BBS.
#pragma once

#include <string>

namespace quill {

// Creates a uniquely named file of our own in dir and removes it again: ""
// when that worked, else why not. Nothing else in dir is touched.
std::string probe_directory_writable(const std::string& dir);

// Opens an existing regular file for appending (following links as the
// store's appends do) and closes it again, writing nothing: "" when it
// opened; else why not. *exists is false (and the result
// "") when there is no such file.
std::string probe_append(const std::string& path, bool* exists);

// Opens a file for reading and closes it: "" when it could be read, else why
// not (the reason of a missing file is strerror's ENOENT text).
std::string probe_readable(const std::string& path, bool* exists);

// The path through symbolic links from the root (realpath); unchanged when
// it does not exist.
std::string real_path_of(const std::string& path);

// The directory part of a path ("." for a bare name).
std::string directory_of_path(const std::string& path);

// Whether a directory is there (false for a missing path or a file).
bool directory_exists(const std::string& path);

// The name of the user the process runs as (its number when it has none),
// for the chown a sysop is told to run.
std::string effective_user_name();

}  // namespace quill
