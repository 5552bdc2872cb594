/*
 * Reads DOOR32.SYS, from a directory or from text already in memory, and turns it into the record
 * the session works with. A small reader owns the split lines and hands them out by number, as
 * text or as a number narrowed to the field's type. A line that is missing or not a number leaves
 * its field at the default set in Door32Sys, so parsing still returns a record and the trouble
 * shows up in the notes.
 */
#include "dropfile/door32_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace quill {

namespace {

constexpr const char* FILE_NAME = "DOOR32.SYS";

// Owns the lines but only refers to the notes, which must therefore outlive it.
class Door32Lines {
public:
    Door32Lines(std::vector<std::string> lines, DropFileNotes& notes)
        : lines_(std::move(lines)), notes_(notes) {}

    // Line n (from 1) as text; false when the file ended before it.
    bool text(int n, std::string& out) {
        if (n > static_cast<int>(lines_.size())) {
            if (!told_end_) {
                notes_.add(FILE_NAME, n,
                           "missing: the file ends after line " + std::to_string(lines_.size()) +
                               " of " + std::to_string(DOOR32_LINES),
                           DropNoteKind::missing);
                told_end_ = true;
            }
            return false;
        }
        out = lines_[static_cast<std::size_t>(n - 1)];
        return true;
    }

    // Line n as a number kept in T; false (noted) when it is not one.
    template <typename T>
    bool number(int n, const char* what, T& out) {
        // Going through text() gives a missing line the end-of-file note and not a second one
        // about a bad number. On false, out is untouched, which is how the callers' defaults
        // survive.
        std::string line;
        if (!text(n, line)) return false;
        long long v = 0;
        bool range_error = false;
        if (!whole_number(line, v, &range_error)) {
            notes_.add(FILE_NAME, n,
                       std::string("expected ") + what + " (a number), got " + shown(line));
            return false;
        }
        out = saturate_to<T>(v);
        // Comparing with the wide value shows whether narrowing changed it: 40000 in an int16_t
        // becomes 32767 and is noted. The handle is an int64_t, where the two cannot differ, so
        // there only range_error can tell.
        if (range_error || static_cast<long long>(out) != v)
            notes_.add(FILE_NAME, n,
                       std::string(what) + " " + shown(trimmed(line)) +
                           " is out of range; taken as " + std::to_string(out));
        return true;
    }

private:
    std::vector<std::string> lines_;
    DropFileNotes& notes_;
    bool told_end_ = false;
};

}  // namespace

Door32Sys parse_door32_sys(std::string_view text, DropFileNotes& notes) {
    Door32Sys r;
    std::vector<std::string> lines = split_drop_lines(text, DOOR32_LINES);
    r.lines_read = static_cast<int>(lines.size());
    Door32Lines in(std::move(lines), notes);

    int comm = 0;
    if (in.number(1, "the comm type", comm)) {
        // The check works on a local, so r.comm_type holds nothing but 0, 1 or 2; a line that is
        // no number leaves it at DOOR32_STDIO.
        if (comm < DOOR32_STDIO || comm > DOOR32_TELNET) {
            notes.add(FILE_NAME, 1,
                      "comm type " + std::to_string(comm) +
                          " is none of 0 (standard input and output), 1 (serial), 2 (telnet); "
                          "taken as 0");
            comm = DOOR32_STDIO;
        }
        r.comm_type = comm;
    }
    in.number(2, "the comm or socket handle", r.handle);
    in.number(3, "the baud rate", r.baud);
    in.text(4, r.bbs_name);
    in.number(5, "the user record number", r.user_record);
    in.text(6, r.real_name);
    in.text(7, r.alias);
    in.number(8, "the security level", r.security_level);
    in.number(9, "the minutes left", r.minutes_left);
    int emulation = 0;
    if (in.number(10, "the emulation", emulation)) {
        if (emulation < 0 || emulation > 4) {
            notes.add(
                FILE_NAME, 10,
                "emulation " + std::to_string(emulation) + " is none of 0 to 4; taken as ASCII");
            emulation = 0;
        }
        r.emulation = emulation;
    }
    in.number(11, "the node number", r.node);
    return r;
}

bool read_door32_sys(std::string_view directory, Door32Sys& out, DropFileNotes& notes) {
    const std::string path = drop_file_path(directory, FILE_NAME);
    std::string text;
    if (!read_drop_text_noted(path, text, notes)) return false;
    // Assigned only once the file has been read, so on false the caller's record stays as it was.
    out = parse_door32_sys(text, notes);
    return true;
}

DropFileRecord drop_file_record_of(const Door32Sys& f) {
    // line_socket keeps its default unless the comm type is telnet and the handle lies from 0 to
    // 1,000,000; that upper bound also makes the cast to int lossless.
    DropFileRecord r;
    // Comm type 0 is the caller on standard input and output; whatever
    // handle line 2 names is never used then.
    if (f.comm_type == DOOR32_TELNET && f.handle >= 0 && f.handle <= 1'000'000)
        r.line_socket = static_cast<int>(f.handle);
    r.connect_speed = f.baud;
    if (f.baud > 0) r.port_speed = f.baud;
    r.user_record_number = f.user_record;
    r.caller_name = f.real_name;
    r.security_level = level_of(f.security_level);
    r.entry_minutes = f.minutes_left;
    // Any emulation but 0 counts as ANSI, so 3 sets both ansi and rip.
    r.ansi = f.emulation != 0;
    r.rip = f.emulation == 3;
    r.node = f.node;
    return r;
}

}  // namespace quill
