/*
 * Turns the text of an 11-line drop file into a plain record and then into session fields. Reading
 * takes the raw bytes, splits them into lines and converts each line by its fixed position, while
 * whatever is wrong is gathered as notes instead of stopping the parse. A line that is missing or
 * no number leaves the record's default in place, so a damaged file still yields a complete
 * record. Applying is a separate step that needs only the record and the session, and it
 * overwrites the session's local defaults.
 */
#include "door/door32_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door_opening.h"
#include "host/dos_path.h"
#include "model/door_session.h"

namespace quill {

namespace {

constexpr const char* FILE_NAME = "DOOR32.SYS";

// Longest line kept, as for DOOR.SYS; the rest of a longer line is dropped.
constexpr std::size_t LINE_MAX = 127;

// What a noted value looks like: printable, short, quoted.
std::string shown(std::string_view text) {
    std::string out = "\"";
    // Only the first 40 bytes are quoted, and a control or high byte becomes a four-character
    // escape such as \x1b, so a binary file cannot disturb the screen that shows the note.
    for (char c : text.substr(0, 40)) {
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

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    // True once the current line has taken a byte since the last LF. It keeps a last line that
    // lacks its LF, without adding an empty one after a final LF: "a\nb" gives two lines, "a\n"
    // gives one.
    bool open = false;
    for (char c : text) {
        if (c == '\x1a') break;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
            open = false;
            if (lines.size() == DOOR32_LINES) return lines;
            continue;
        }
        open = true;
        if (line.size() < LINE_MAX + 1) line.push_back(c);  // one more keeps a CR
    }
    if (open) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Needed by number(): strtoll skips leading blanks itself, but a trailing one would fail the check
// that the whole value was used.
std::string trimmed(const std::string& line) {
    std::size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    std::size_t b = line.find_last_not_of(" \t");
    return line.substr(a, b - a + 1);
}

// Hands out lines by number and reports problems to the notes it refers to, which must outlive it.
// When a call returns false, the caller's variable is unchanged.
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
                               " of " + std::to_string(DOOR32_LINES));
                told_end_ = true;
            }
            return false;
        }
        out = lines_[static_cast<std::size_t>(n - 1)];
        if (out.size() > LINE_MAX) out.resize(LINE_MAX);
        return true;
    }

    // Line n as a number kept in T; false (noted) when it is not one.
    template <typename T>
    bool number(int n, const char* what, T& out) {
        std::string line;
        if (!text(n, line)) return false;
        const std::string value = trimmed(line);
        long long v = 0;
        char* end = nullptr;
        errno = 0;
        v = std::strtoll(value.c_str(), &end, 10);
        if (value.empty() || end == value.c_str() || *end != '\0') {
            notes_.add(FILE_NAME, n,
                       std::string("expected ") + what + " (a number), got " + shown(line));
            return false;
        }
        out = saturate_to<T>(v);
        // The comparison catches values too big for T, so 40000 in an int16_t is noted and kept as
        // 32767. ERANGE is needed for a 64-bit T, where strtoll has already stopped at the limit
        // and the two values are equal.
        if (errno == ERANGE || static_cast<long long>(out) != v)
            notes_.add(FILE_NAME, n,
                       std::string(what) + " " + shown(value) + " is out of range; taken as " +
                           std::to_string(out));
        return true;
    }

private:
    std::vector<std::string> lines_;
    DropFileNotes& notes_;
    bool told_end_ = false;
};

}  // namespace

void DropFileNotes::add(std::string_view file, int line, std::string_view what) {
    std::string m(file);
    if (line > 0) m += " line " + std::to_string(line);
    m += ": ";
    m += what;
    messages.push_back(std::move(m));
}

// Unlike number() above, this accepts text after the digits: "12abc" gives 12. On failure value is
// left alone.
bool leading_number(const char* text, long long& value) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (end == text) return false;
    value = v;
    return true;
}

Door32Sys parse_door32_sys(std::string_view text, DropFileNotes& notes) {
    Door32Sys r;
    std::vector<std::string> lines = split_lines(text);
    r.lines_read = static_cast<int>(lines.size());
    Door32Lines in(std::move(lines), notes);

    // Read into a local first, so that the record only ever receives one of the three known types.
    int comm = 0;
    if (in.number(1, "the comm type", comm)) {
        if (comm < DOOR32_LOCAL || comm > DOOR32_TELNET) {
            notes.add(FILE_NAME, 1,
                      "comm type " + std::to_string(comm) +
                          " is none of 0 (local), 1 (serial), 2 (telnet); "
                          "taken as local");
            comm = DOOR32_LOCAL;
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
    const std::string path = resolve_dos_path(join_dos_path(directory, FILE_NAME));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // An absent file is an ordinary outcome and stays silent; other failures to open are
        // noted.
        if (errno != ENOENT)
            notes.add(path, 0, std::string("cannot be read: ") + std::strerror(errno));
        return false;
    }
    // Eleven lines of a few dozen characters; anything past 64 KiB is not one.
    std::string text;
    char buf[4096];
    std::size_t n = 0;
    while (text.size() < 65536 && (n = std::fread(buf, 1, sizeof buf, file)) > 0)
        text.append(buf, n);
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed) {
        notes.add(path, 0, std::string("cannot be read: ") + std::strerror(error));
        return false;
    }
    out = parse_door32_sys(text, notes);
    return true;
}

void apply_door32_sys(const Door32Sys& r, DoorSession& s) {
    // Must come first, since everything below overwrites these defaults.
    load_local_defaults_into(s);
    // Local defaults that would show up as the caller's own data are cleared.
    s.city.clear();
    s.home_phone.clear();
    s.data_phone.clear();
    s.password.clear();
    s.last_call_date.clear();
    s.expiration_date.clear();
    s.birth_date.clear();
    s.times_on = 0;

    s.local_mode = r.comm_type == DOOR32_LOCAL;
    s.com_port = 0;
    s.line_socket = -1;
    // Only a telnet handle is taken as a socket. The upper bound also keeps the narrowing from 64
    // bits to int lossless.
    if (r.comm_type == DOOR32_TELNET && r.handle >= 0 && r.handle <= 1'000'000)
        s.line_socket = static_cast<int>(r.handle);
    s.connect_speed = r.baud;
    // A baud of zero or less leaves the default port speed standing.
    if (r.baud > 0) s.port_speed = r.baud;
    s.user_record_number = r.user_record;
    s.caller_name = r.real_name;
    split_caller_name(s);
    s.security_level = r.security_level < 0 ? int16_t{32767} : r.security_level;
    s.entry_minutes = r.minutes_left;
    // Every emulation but 0 turns ANSI on, and 3 turns RIP on as well.
    s.ansi_enabled = r.emulation != 0;
    s.rip_enabled = r.emulation == 3;
    s.node = r.node;
}

}  // namespace quill
