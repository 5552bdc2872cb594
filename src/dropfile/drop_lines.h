// What every drop-file reader shares: the notes for the sysop, the file's
// lines as DOS text, and numbers that saturate at their field's limits
// instead of wrapping.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

// What a note is about, for `quill --check` to weigh what the run does then.
enum class DropNoteKind : uint8_t {
    value,         // a line's value was not what it should be (or the node differs)
    missing,       // the file ends before this line: it and every later one are left out
    refusal,       // the file is refused: the run ends without a draft
    passed_over,   // a file there that the search could not read
    named_absent,  // BBSDEV_DRP names a file that is not there
    no_time,       // the caller's time is 0 minutes or less
};

struct DropNoteAt {
    int line = 0;  // 0: the file as a whole
    DropNoteKind kind = DropNoteKind::value;
};

// What the sysop is told about a drop file: the file, the line and what was
// expected. Nothing of it reaches the caller. at[i] says what messages[i] is
// about.
struct DropFileNotes {
    std::vector<std::string> messages;
    std::vector<DropNoteAt> at;
    void add(std::string_view file, int line, std::string_view what,
             DropNoteKind kind = DropNoteKind::value);
};

// Longest value kept from one line; the rest of a longer line is dropped.
inline constexpr std::size_t DROP_VALUE_MAX = 127;

// The file's lines: CR LF or LF ends a line, Ctrl-Z ends the file, each line
// is cut to DROP_VALUE_MAX, and at most max_lines are kept.
std::vector<std::string> split_drop_lines(std::string_view text, std::size_t max_lines);

// The file at path, whole, up to 64 KiB (no drop file is longer). false when
// it cannot be opened or read: *error is errno then (ENOENT for no file).
bool read_drop_text(const std::string& path, std::string& text, int* error);

// The same, but a file that is there and cannot be read is noted; false
// when it is not there or was noted.
bool read_drop_text_noted(const std::string& path, std::string& text, DropFileNotes& notes);

// "DOOR.SYS" in directory, any case: the path to open.
std::string drop_file_path(std::string_view directory, std::string_view name);

// text without its leading and trailing blanks and tabs.
std::string trimmed(std::string_view text);
// The first blank-delimited word of text.
std::string first_word(std::string_view text);
// A value as a note shows it: quoted, printable, short.
std::string shown(std::string_view text);

// Why a caller's name lines name nobody, for the note that refuses the file
// ("" when one of them holds a printable character): first_line is the
// name's first line, lines_read how many lines the file has.
std::string nameless_caller(int first_line, int lines_read,
                            std::initializer_list<std::string_view> names);

// A decimal number kept in a field of type T: values past its range stop at
// its smallest or largest value.
template <typename T>
T saturate_to(long long value) {
    if (value < static_cast<long long>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    if (value > static_cast<long long>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// A security level as the BBS's 16-bit field holds it: levels past it read
// as negative there, and are the highest.
inline int16_t level_of(int16_t level) {
    return level < 0 ? int16_t{32767} : level;
}

// The number at the start of text (blanks skipped; strtoll's rules, so a
// number too long for 64 bits stops at the 64-bit limits and errno is
// ERANGE). false when text does not begin with one.
bool leading_number(const char* text, long long& value);

// text as a whole decimal number (blanks around it allowed); false when it
// is anything else. *range_error is set when it did not fit 64 bits.
bool whole_number(std::string_view text, long long& value, bool* range_error = nullptr);

}  // namespace quill
