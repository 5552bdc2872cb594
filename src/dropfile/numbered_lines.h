// A drop file of one field per line, read by line number: an empty line is
// an empty value (the field keeps its default, and nothing is said), and
// what is wrong is noted by the line it is on.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "dropfile/drop_lines.h"

namespace quill {

class NumberedLines {
public:
    // required: the lines the file must have; fewer is told once.
    NumberedLines(std::vector<std::string> lines, std::string_view file, int required,
                  DropFileNotes& notes)
        : lines_(std::move(lines)), file_(file), required_(required), notes_(notes) {}

    // Line n (from 1) whole; false when the file ended before it.
    bool text(int n, std::string& out) const {
        if (n > static_cast<int>(lines_.size())) return false;
        out = lines_[static_cast<std::size_t>(n - 1)];
        return true;
    }
    void text_into(int n, std::optional<std::string>& field) const {
        std::string t;
        if (text(n, t)) field = t;
    }

    // The first word of line n; false when the line is missing or empty.
    bool word(int n, std::string& out) const {
        if (!text(n, out)) return false;
        out = first_word(out);
        return !out.empty();
    }

    // The number that begins line n's first word; false (noted) when it is
    // not one.
    bool leading(int n, const char* what, long long& value) {
        std::string w;
        if (!word(n, w)) return false;
        if (leading_number(w.c_str(), value)) return true;
        note(n, std::string("expected ") + what + " (a number), got " + shown(w));
        return false;
    }

    // value kept in T; told when it had to stop at T's limits (right after
    // the leading read, whose errno tells a number past 64 bits).
    template <typename T>
    T kept(int n, const char* what, long long value) {
        const T v = saturate_to<T>(value);
        if (static_cast<long long>(v) != value || errno == ERANGE)
            note(n, std::string(what) + " is out of range; taken as " + std::to_string(v));
        return v;
    }
    template <typename T>
    void number_into(int n, const char* what, std::optional<T>& field) {
        long long value = 0;
        if (leading(n, what, value)) field = kept<T>(n, what, value);
    }

    void note(int n, const std::string& what) { notes_.add(file_, n, what); }

    // Tells a file shorter than the lines it must have; call last, so that
    // the notes stay in the order of the lines.
    void tell_short_file() {
        const int count = static_cast<int>(lines_.size());
        if (count >= required_) return;
        notes_.add(file_, count + 1,
                   "missing: the file ends before line " + std::to_string(count + 1) + " (" +
                       std::to_string(required_) + " lines are required)",
                   DropNoteKind::missing);
    }

private:
    std::vector<std::string> lines_;
    std::string file_;
    int required_;
    DropFileNotes& notes_;
};

}  // namespace quill
