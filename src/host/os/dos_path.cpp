/*
 * Turns DOS-style paths into host paths and reads text files by DOS rules. A path is walked
 * component by component: the exact spelling is tried first, then a directory scan that ignores
 * case, and once neither finds a name the remaining components are kept as spelled. Opening a file
 * and reporting where a path stops share that one walk. The text reader settles line ends and
 * Ctrl-Z a character at a time, and its line reads are built on that.
 */
#include "host/os/dos_path.h"

#include <dirent.h>
#include <errno.h>
#include <strings.h>
#include <sys/stat.h>

#include <vector>

namespace quill {

namespace {

// 0 when the path is there, else the errno of its look-up.
int look_up(const std::string& path) {
    struct stat st {};
    // lstat does not follow a final symbolic link, so a link whose target is gone still counts as
    // there.
    return lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

// The entry of directory whose name matches name ignoring case, or name
// itself when there is none; *dir_error is the errno of a directory that
// cannot be read (0 when it was).
std::string match_case_blind(const std::string& directory, const std::string& name,
                             int* dir_error) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    *dir_error = dir == nullptr ? errno : 0;
    if (dir == nullptr) return name;
    std::string found = name;
    // Where several names differ only in case, the first one readdir gives wins; resolve() tries
    // the exact spelling beforehand so that it takes precedence.
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// With data/USERS.DAT on disk, DATA\Users.dat first becomes "data/" and then "data/USERS.DAT". A
// last component that is not found keeps the caller's spelling below the matched directory, so a
// new file can be created there.
std::string resolve(std::string_view dos_path, DosPathStop* stop) {
    std::string path(dos_path);
    for (char& c : path)
        if (c == '\\') c = '/';

    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Empty pieces are skipped, so doubled and trailing separators vanish; a leading one
        // survives through absolute.
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }

    bool absolute = !path.empty() && path[0] == '/';
    std::string resolved = absolute ? "/" : "";
    bool missing = false;  // once a component exists nowhere, the rest cannot either
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string candidate = resolved + part;
        const int exact = missing || part == "." || part == ".." ? 0 : look_up(candidate);
        if (exact != 0) {
            std::string dir = resolved.empty() ? "." : resolved;
            int dir_error = 0;
            std::string match = match_case_blind(dir, part, &dir_error);
            candidate = resolved + match;
            if (look_up(candidate) != 0) {
                missing = true;
                // A directory that cannot be searched, or one on the way whose
                // names cannot be read for the component's case: the path
                // below it is only the door's spelling.
                const bool on_the_way = i + 1 < parts.size();
                // A missing last component is no error in itself. If a is a plain file, a/b/c
                // fails at b with ENOTDIR and so does reading a: directory is "a", rest is "b/c".
                const int error = exact != ENOENT && exact != ENOTDIR ? exact
                                  : on_the_way                        ? dir_error
                                                                      : 0;
                if (stop != nullptr && stop->error == 0 && error != 0) {
                    stop->directory =
                        dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
                    stop->rest = part;
                    for (std::size_t j = i + 1; j < parts.size(); ++j)
                        stop->rest += "/" + parts[j];
                    stop->error = error;
                }
            }
        }
        resolved = candidate;
        if (i + 1 < parts.size()) resolved += '/';
    }
    if (resolved.empty() && absolute) resolved = "/";
    return resolved;
}

}  // namespace

// A directory that cannot be opened gives the same empty list as one without entries; names come
// in readdir's order, unsorted.
std::vector<std::string> directory_names(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    closedir(dir);
    return names;
}

std::string resolve_dos_path(std::string_view dos_path) {
    return resolve(dos_path, nullptr);
}

DosPathStop dos_path_stop(std::string_view dos_path) {
    DosPathStop stop;
    resolve(dos_path, &stop);
    return stop;
}

std::string join_dos_path(std::string_view directory, std::string_view name) {
    std::string joined(directory);
    // An empty directory adds no separator, which would turn a relative name into one at the root.
    if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
    joined += name;
    return joined;
}

std::FILE* open_dos_file(std::string_view dos_path, const char* mode) {
    std::string m;
    // Text mode is dropped and binary forced: "rt" becomes "rb", "w" becomes "wb".
    for (const char* p = mode; *p != '\0'; ++p)
        if (*p != 't') m += *p;
    if (m.find('b') == std::string::npos) m += 'b';
    return std::fopen(resolve_dos_path(dos_path).c_str(), m.c_str());
}

DosTextReader::DosTextReader(DosTextReader&& other) noexcept
    : file_(other.file_), pushed_(other.pushed_), at_end_(other.at_end_) {
    other.file_ = nullptr;
}

DosTextReader& DosTextReader::operator=(DosTextReader&& other) noexcept {
    if (this != &other) {
        close();
        file_ = other.file_;
        pushed_ = other.pushed_;
        at_end_ = other.at_end_;
        // Only one reader may own the FILE, or both destructors would close it.
        other.file_ = nullptr;
    }
    return *this;
}

DosTextReader::~DosTextReader() {
    close();
}

void DosTextReader::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

int DosTextReader::get() {
    // -2 marks an empty push-back slot, as EOF is already -1. A pushed character is returned even
    // after the end was reached.
    if (pushed_ != -2) {
        int ch = pushed_;
        pushed_ = -2;
        return ch;
    }
    if (file_ == nullptr || at_end_) return EOF;
    int ch = std::fgetc(file_);
    if (ch == 0x1A) ch = EOF;  // Ctrl-Z ends a DOS text file
    if (ch == '\r') {
        int next = std::fgetc(file_);
        if (next == '\n') {
            ch = '\n';
        } else if (next == EOF || next == 0x1A) {
            ch = EOF;  // a CR with nothing after it ends the file, as its line end
        } else {
            // A CR before anything else stays a CR: CR CR LF reads as '\r', then '\n'.
            std::ungetc(next, file_);
        }
    }
    // The end must stick, since bytes after a Ctrl-Z could still be read from the file.
    if (ch == EOF) at_end_ = true;
    return ch;
}

void DosTextReader::unget(int ch) {
    if (ch != EOF) pushed_ = ch;
}

// Keeps the newline and splits long lines: with size 4, "HELLO\n" comes as "HEL", then "LO\n". A
// last line without a newline is still returned; the next call gives nullptr.
char* DosTextReader::gets(char* buf, int size) {
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        int ch = get();
        if (ch == EOF) break;
        buf[n++] = static_cast<char>(ch);
        if (ch == '\n') break;
    }
    buf[n] = '\0';
    return n == 0 ? nullptr : buf;
}

DosTextReader open_dos_text(std::string_view dos_path) {
    return DosTextReader(open_dos_file(dos_path, "rb"));
}

}  // namespace quill
