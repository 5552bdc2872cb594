// DOS file names on Linux: the door builds paths such as "%s\\DOOR.SYS" and
// upper-cases the member-table name, while the files live under mixed-case
// Linux names. Every file the door opens goes through resolve_dos_path.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// Turns "\" into "/" and resolves each component case-insensitively when the
// exact name does not exist. Components that exist nowhere are kept as the
// door spells them, so a new file is created in the resolved directory with
// the door's spelling.
std::string resolve_dos_path(std::string_view dos_path);

// Where looking up a path stopped short: the real directory that cannot be
// searched, or whose names cannot be read to find the case of a directory
// below it, and the rest of the path as the door spells it (which may never
// have existed). error 0 when every component could be looked up.
struct DosPathStop {
    std::string directory;
    std::string rest;
    int error = 0;
};
DosPathStop dos_path_stop(std::string_view dos_path);

// The names in a (resolved) directory, "." and ".." left out; none when it
// cannot be read.
std::vector<std::string> directory_names(const std::string& directory);

// Joins a directory and a file name with "/" (a directory that already ends
// in a separator gets none).
std::string join_dos_path(std::string_view directory, std::string_view name);

// Opens a resolved path with fopen's mode ("r", "rb", "wb", "ab", ...). Text
// modes are taken as binary: reading text goes through DosTextReader.
std::FILE* open_dos_file(std::string_view dos_path, const char* mode);

// Reads a file as DOS text mode does: CR LF and LF both end a line (the CR is
// dropped), and a Ctrl-Z ends the file.
class DosTextReader {
public:
    DosTextReader() = default;
    explicit DosTextReader(std::FILE* file) : file_(file) {}
    DosTextReader(const DosTextReader&) = delete;
    DosTextReader& operator=(const DosTextReader&) = delete;
    DosTextReader(DosTextReader&& other) noexcept;
    DosTextReader& operator=(DosTextReader&& other) noexcept;
    ~DosTextReader();

    bool is_open() const { return file_ != nullptr; }
    void close();

    // One character, or EOF at the end of the file or at a Ctrl-Z.
    int get();
    // Pushes one character back (at most one at a time).
    void unget(int ch);
    // fgets: at most size - 1 characters up to and including the line end
    // ("\n"); nullptr at the end of the file before any character.
    char* gets(char* buf, int size);

private:
    std::FILE* file_ = nullptr;
    int pushed_ = -2;  // -2: nothing pushed back
    bool at_end_ = false;
};

// Opens a DOS text file for reading; the reader is not open when the file is
// missing.
DosTextReader open_dos_text(std::string_view dos_path);

}  // namespace quill
