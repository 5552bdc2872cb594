/*
 * Takes a drop file from disk to single values: the bytes are read up to a limit, cut into lines,
 * and the values trimmed, parsed as numbers or quoted for a note. Failure is told by the return
 * value. errno matters in two places: read_drop_text saves it for its caller, and the number
 * readers clear it before strtoll so that ERANGE can only come from that call.
 */
#include "dropfile/drop_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/os/dos_path.h"

namespace quill {

namespace {

// Anything longer is no drop file; what is past it is not read.
constexpr std::size_t DROP_FILE_MAX = 65536;

}  // namespace

void DropFileNotes::add(std::string_view file, int line, std::string_view what, DropNoteKind kind) {
    std::string m(file);
    if (line > 0) m += " line " + std::to_string(line);
    m += ": ";
    m += what;
    messages.push_back(std::move(m));
    at.push_back(DropNoteAt{line, kind});
}

std::vector<std::string> split_drop_lines(std::string_view text, std::size_t max_lines) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (char c : text) {
        if (c == '\x1a') break;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // A longer line was collected only up to 128 characters and loses the last one here.
            // The CR must go first, or a value of exactly 127 would be cut with its CR still
            // counted.
            if (line.size() > DROP_VALUE_MAX) line.resize(DROP_VALUE_MAX);
            lines.push_back(line);
            line.clear();
            open = false;
            // The count is tested after a line is added, so max_lines must be at least 1 for the
            // limit to work.
            if (lines.size() == max_lines) return lines;
            continue;
        }
        open = true;
        if (line.size() < DROP_VALUE_MAX + 1) line.push_back(c);  // one more keeps a CR
    }
    // open tells an unfinished last line from a file that ended with a newline: "A\nB" gives two
    // lines, "A\n" one. A lone CR at the end still counts as a line, an empty one.
    if (open) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > DROP_VALUE_MAX) line.resize(DROP_VALUE_MAX);
        lines.push_back(line);
    }
    return lines;
}

bool read_drop_text(const std::string& path, std::string& text, int* error) {
    text.clear();
    std::FILE* file = open_dos_file(path, "rb");
    if (file == nullptr) {
        if (error != nullptr) *error = errno;
        return false;
    }
    char buf[4096];
    std::size_t n = 0;
    while (text.size() < DROP_FILE_MAX && (n = std::fread(buf, 1, sizeof buf, file)) > 0)
        text.append(buf, n);
    // The error state is taken before fclose, which ends the stream and may change errno.
    const bool failed = std::ferror(file) != 0;
    const int saved = errno;
    std::fclose(file);
    // After a read error text may hold the part read so far, so callers must go by the return
    // value.
    if (failed) {
        if (error != nullptr) *error = saved;
        return false;
    }
    if (text.size() > DROP_FILE_MAX) text.resize(DROP_FILE_MAX);
    return true;
}

std::string drop_file_path(std::string_view directory, std::string_view name) {
    return resolve_dos_path(join_dos_path(directory, name));
}

std::string trimmed(std::string_view text) {
    const std::size_t a = text.find_first_not_of(" \t");
    if (a == std::string_view::npos) return "";
    const std::size_t b = text.find_last_not_of(" \t");
    return std::string(text.substr(a, b - a + 1));
}

std::string first_word(std::string_view text) {
    const std::string t = trimmed(text);
    // With no blank in t the search gives npos, and substr then returns the whole word.
    return t.substr(0, t.find_first_of(" \t"));
}

std::string shown(std::string_view text) {
    std::string out = "\"";
    for (char c : text.substr(0, 40)) {
        // Where char is signed, a byte such as 0xE9 would be negative; as unsigned it prints as
        // \xe9.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    if (text.size() > 40) out += "...";
    return out + "\"";
}

std::string nameless_caller(int first_line, int lines_read,
                            std::initializer_list<std::string_view> names) {
    if (lines_read < first_line)
        return "the file ends after line " + std::to_string(lines_read) +
               ", before the caller's name";
    bool blank = true;
    for (std::string_view name : names) {
        for (char c : name) {
            const auto b = static_cast<unsigned char>(c);
            // Bytes above 0x7F count as printable, so a name in accented DOS letters passes. One
            // such character in one of the names is enough.
            if (b > 0x20 && b != 0x7F) return "";
            blank = blank && (c == ' ' || c == '\t');
        }
    }
    // Still true when the names are empty or hold only blanks and tabs; another control character
    // clears it and is shown escaped below.
    if (blank) return "the caller's name is empty";
    std::string got;
    for (std::string_view name : names)
        got += name;
    return "the caller's name has no printable character, got " + shown(got);
}

bool leading_number(const char* text, long long& value) {
    char* end = nullptr;
    // errno is left as strtoll sets it, because NumberedLines::kept tests it right after this
    // read.
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) return false;
    value = v;
    return true;
}

bool whole_number(std::string_view text, long long& value, bool* range_error) {
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (end == t.c_str() || *end != '\0') return false;
    // An overflow still returns true, with v at the 64-bit limit; callers that pass no range_error
    // depend on their own range check.
    if (range_error != nullptr) *range_error = errno == ERANGE;
    value = v;
    return true;
}

bool read_drop_text_noted(const std::string& path, std::string& text, DropFileNotes& notes) {
    int error = 0;
    if (read_drop_text(path, text, &error)) return true;
    // A missing file is the ordinary case while several names are tried, so it passes without a
    // note.
    if (error != ENOENT)
        notes.add(path, 0, std::string("cannot be read: ") + std::strerror(error),
                  DropNoteKind::passed_over);
    return false;
}

}  // namespace quill
