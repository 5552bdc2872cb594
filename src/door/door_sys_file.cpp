#include "door/door_sys_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/door_opening.h"
#include "model/door_session.h"

namespace quill {

namespace {

// Longest word or line kept from the drop file; longer ones are cut (and the
// rest of the word or line is still consumed, so the next read stays in step).
constexpr std::size_t DROP_VALUE_MAX = 127;

// DOOR.SYS as one stream of words, numbers and lines. Each read names the
// line of the file it stands for, so that what is wrong can be told to the
// sysop by line.
class DropFileReader {
public:
    DropFileReader(DosTextReader& file, DropFileNotes& notes) : file_(file), notes_(notes) {}

    // Skips blanks and line ends, then takes the next blank-delimited word.
    // False at the end of the file.
    bool word(int line, std::string& out) {
        out.clear();
        int ch = file_.get();
        while (ch != EOF && std::isspace(ch))
            ch = file_.get();
        if (ch == EOF) return ended(line);
        while (ch != EOF && !std::isspace(ch)) {
            if (out.size() < DROP_VALUE_MAX) out.push_back(static_cast<char>(ch));
            ch = file_.get();
        }
        if (ch != EOF) file_.unget(ch);
        mid_line_ = true;
        return true;
    }

    // A word read as a decimal number: true with the value when the word
    // begins with one. ok is false at the end of the file.
    bool number(int line, const char* what, long long& value, bool& ok) {
        std::string w;
        ok = word(line, w);
        if (!ok) return false;
        if (leading_number(w.c_str(), value)) return true;
        notes_.add("DOOR.SYS", line,
                   std::string("expected ") + what + " (a number), got \"" + printable(w) + "\"");
        return false;
    }

    // The rest of the current line without its line end; after word reads,
    // the rest of their line is dropped first. False at the end of the file.
    bool line(int line, std::string& out) {
        if (mid_line_) {
            int ch = file_.get();
            while (ch != EOF && ch != '\n')
                ch = file_.get();
            mid_line_ = false;
        }
        out.clear();
        int ch = file_.get();
        if (ch == EOF) return ended(line);
        while (ch != EOF && ch != '\n') {
            if (out.size() < DROP_VALUE_MAX) out.push_back(static_cast<char>(ch));
            ch = file_.get();
        }
        return true;
    }

    // value kept in T; told when it had to stop at T's limits.
    template <typename T>
    T kept(int line, const char* what, long long value) {
        const T v = saturate_to<T>(value);
        if (static_cast<long long>(v) != value || errno == ERANGE)
            notes_.add("DOOR.SYS", line,
                       std::string(what) + " is out of range; taken as " + std::to_string(v));
        return v;
    }

private:
    // Lines 36 to 52 may be missing; an end before them is told once.
    bool ended(int line) {
        if (line <= REQUIRED_LINES && !told_end_) {
            notes_.add("DOOR.SYS", line,
                       "missing: the file ends before line " + std::to_string(line) + " (" +
                           std::to_string(REQUIRED_LINES) + " lines are required)");
            told_end_ = true;
        }
        return false;
    }
    static std::string printable(const std::string& w) {
        std::string out;
        for (char c : w.substr(0, 40))
            out += (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) ? c : '?';
        return out;
    }

    static constexpr int REQUIRED_LINES = 35;
    DosTextReader& file_;
    DropFileNotes& notes_;
    bool mid_line_ = false;
    bool told_end_ = false;
};

void read_lines(DropFileReader& in, DoorSys& s) {
    std::string w;
    long long n = 0;
    bool ok = true;

    // Line 1: COMn:, where COM0: is a local run with the drop file's caller.
    if (in.word(1, w)) {
        long long port = 0;
        if (w.size() <= 3 || !leading_number(w.c_str() + 3, port)) port = 0;
        if (port == 0) {
            s.local_mode = true;
            s.com_port = 0;
        } else {
            s.local_mode = false;
            s.com_port = in.kept<int16_t>(1, "the port number", port - 1);
        }
    }
    if (in.number(2, "the connect speed", n, ok))
        s.connect_speed = in.kept<int32_t>(2, "the connect speed", n);
    in.number(3, "the parity", n, ok);
    if (in.number(4, "the node number", n, ok)) s.node = in.kept<int16_t>(4, "the node number", n);
    if (in.word(5, w)) {  // DTE rate
        if (w == "N") {
            s.port_speed_is_connect_speed = true;
        } else if (w == "Y") {
            s.port_speed = 19200;
        } else if (leading_number(w.c_str(), n)) {
            s.port_speed = in.kept<int32_t>(5, "the DTE rate", n);
            s.port_speed_is_connect_speed = *s.port_speed == 0;
        }
    }
    in.word(6, w);  // screen display
    in.word(7, w);  // printer
    if (in.word(8, w)) s.page_bell = w[0] == 'Y';
    in.word(9, w);  // caller alarm
    if (in.line(10, w)) s.caller_name = w;
    if (in.line(11, w)) s.city = w;
    if (in.line(12, w)) s.home_phone = w;
    if (in.line(13, w)) s.data_phone = w;
    if (in.line(14, w)) s.password = w;
    if (in.number(15, "the security level", n, ok)) {
        // Past 32767 the BBS's 16-bit field reads as negative: the highest level.
        s.security_level = n < 0 || n > 32767 ? int16_t{32767} : static_cast<int16_t>(n);
    }
    if (in.number(16, "the times on", n, ok)) s.times_on = in.kept<int32_t>(16, "the times on", n);
    if (in.line(17, w)) s.last_call_date = w;
    in.word(18, w);  // seconds
    if (in.number(19, "the minutes left", n, ok))
        s.entry_minutes = in.kept<int16_t>(19, "the minutes left", n);
    if (in.word(20, w)) s.graphics = w;
    if (in.number(21, "the page length", n, ok))
        s.page_length = in.kept<int16_t>(21, "the page length", n);
    in.word(22, w);  // expert mode
    in.line(23, w);  // conferences
    in.word(24, w);  // conference exited
    if (in.line(25, w)) s.expiration_date = w;
    if (in.number(26, "the user record number", n, ok))
        s.user_record_number = in.kept<int32_t>(26, "the user record number", n);
    in.word(27, w);  // protocol
    if (in.number(28, "the uploads", n, ok)) s.uploads = in.kept<int32_t>(28, "the uploads", n);
    if (in.number(29, "the downloads", n, ok))
        s.downloads = in.kept<int32_t>(29, "the downloads", n);
    in.number(30, "the daily download K", n, ok);
    in.number(31, "the daily download K limit", n, ok);
    if (in.line(32, w)) s.birth_date = w;  // first 8
    in.word(33, w);
    in.word(34, w);
    if (in.word(35, w)) s.sysop_name = w;  // first word

    // Lines 36 to 52 are optional: stop quietly at the first one missing.
    if (!in.line(36, w)) return;  // alias
    if (!in.line(37, w)) return;  // event time
    if (!in.line(38, w)) return;  // error-correcting connection
    if (!in.line(39, w)) return;  // ANSI in NG mode
    if (!in.line(40, w)) return;  // record locking
    if (!w.empty() && w[0] == 'Y') s.record_locking = true;
    bool is_number = in.number(41, "the default colour", n, ok);
    if (!ok) return;
    if (is_number) s.default_colour = in.kept<int16_t>(41, "the default colour", n);
    in.number(42, "the time credits", n, ok);
    if (!ok) return;
    for (int line = 43; line <= 45; ++line) {
        if (!in.line(line, w)) return;
    }
    for (int line = 46; line <= 49; ++line) {
        in.number(line, "a file count", n, ok);
        if (!ok) return;
    }
    if (!in.line(50, w)) return;  // comment
    in.number(51, "the doors opened", n, ok);
    if (!ok) return;
    in.number(52, "the messages left", n, ok);
}

// A field the file gave replaces the session's; one it did not leaves it.
template <typename Field, typename T>
void take(Field& field, const std::optional<T>& value) {
    if (value) field = *value;
}

}  // namespace

DoorSys parse_door_sys(DosTextReader& file, DropFileNotes& notes) {
    DoorSys record;
    DropFileReader in(file, notes);
    read_lines(in, record);
    return record;
}

std::optional<DoorSys> read_door_sys(std::string_view directory, DropFileNotes& notes) {
    const std::string path = join_dos_path(directory, "DOOR.SYS");
    DosTextReader file = open_dos_text(path);
    if (!file.is_open()) {
        if (errno != ENOENT)
            notes.add(resolve_dos_path(path), 0,
                      std::string("cannot be read: ") + std::strerror(errno));
        return std::nullopt;
    }
    return parse_door_sys(file, notes);
}

void apply_door_sys(const DoorSys& r, DoorSession& s) {
    s.caller_name.clear();
    s.city.clear();
    s.password.clear();
    if (r.local_mode) {
        s.local_mode = *r.local_mode;
        s.com_port = r.com_port;
    }
    take(s.connect_speed, r.connect_speed);
    take(s.node, r.node);
    if (r.port_speed_is_connect_speed)
        s.port_speed = s.connect_speed;
    else if (r.port_speed)
        s.port_speed = *r.port_speed;
    take(s.page_bell, r.page_bell);
    take(s.caller_name, r.caller_name);
    split_caller_name(s);
    take(s.city, r.city);
    take(s.home_phone, r.home_phone);
    take(s.data_phone, r.data_phone);
    take(s.password, r.password);
    take(s.security_level, r.security_level);
    take(s.times_on, r.times_on);
    take(s.last_call_date, r.last_call_date);
    take(s.entry_minutes, r.entry_minutes);
    if (r.graphics) {
        s.ansi_enabled = *r.graphics == "GR" || *r.graphics == "RIP";
        s.rip_enabled = *r.graphics == "RIP";
    }
    take(s.page_length, r.page_length);
    take(s.expiration_date, r.expiration_date);
    take(s.user_record_number, r.user_record_number);
    take(s.uploads, r.uploads);
    take(s.downloads, r.downloads);
    take(s.birth_date, r.birth_date);
    take(s.sysop_name, r.sysop_name);
    if (r.record_locking) s.record_locking = true;
    take(s.default_colour, r.default_colour);
}

}  // namespace quill
