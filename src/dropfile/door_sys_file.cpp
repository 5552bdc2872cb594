/*
 * Reads DOOR.SYS, from a directory or from text, into a DoorSys and copies what it gives into the
 * session's DropFileRecord. The text is split into lines and walked by number through a
 * NumberedLines reader, with helpers for the port and the birth date, whose lines come in several
 * spellings. Optional fields the file does not give stay absent all the way into the record. A
 * default filled in here would pass for something the file had said.
 */
#include "dropfile/door_sys_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "dropfile/drop_dates.h"
#include "dropfile/numbered_lines.h"

namespace quill {

namespace {

constexpr const char* FILE_NAME = "DOOR.SYS";

// Line 1: COMn: or COMn, where COM0: is a local run with the drop file's
// caller; a word without a number after "COM" is COM0: too.
void read_port(NumberedLines& in, DoorSys& s) {
    std::string w;
    if (!in.word(1, w)) return;
    long long port = 0;
    // The digits start after the three letters of COM. The size is tested first, since in a
    // shorter word the pointer would land past the end. COM2: gives port 2, stored below as index
    // 1.
    if (w.size() <= 3 || !leading_number(w.c_str() + 3, port)) port = 0;
    if (port == 0) {
        s.local_mode = true;
        s.com_port = 0;
        return;
    }
    s.local_mode = false;
    // COM1 is index 0; a port number past the 16-bit range stops there.
    const long long index = port < 1 ? -1 : port - 1;
    s.com_port = in.kept<int16_t>(1, "the port number", index);
}

// Line 32 in any of the date forms BBSes write; anything else is kept as
// it is, cut to the field.
void read_birth_date(NumberedLines& in, DoorSys& s) {
    std::string t;
    if (!in.text(32, t)) return;
    if (const std::optional<DropDate> date = read_drop_date(t)) {
        s.birth_date = short_date_text(*date);
        s.birth_date_full = full_date_of(*date);
        return;
    }
    // birth_date_full keeps its default here, so text that could not be read as a date never comes
    // with a computed one.
    s.birth_date = t;
}

void read_lines(NumberedLines& in, DoorSys& s) {
    std::string w;
    // Scratch for lines whose value is adjusted before it is stored, or not stored at all. It
    // belongs to the current line only where leading() has just returned true.
    long long n = 0;

    read_port(in, s);
    in.number_into(2, "the connect speed", s.connect_speed);
    in.leading(3, "the parity", n);
    in.number_into(4, "the node number", s.node);
    if (in.word(5, w)) {  // DTE rate
        // N sets the flag and leaves port_speed absent, Y stands for 19200, and a number is taken
        // as the rate, with 0 setting the flag as well. Any other word changes neither field.
        if (w == "N") {
            s.port_speed_is_connect_speed = true;
        } else if (w == "Y") {
            s.port_speed = 19200;
        } else if (leading_number(w.c_str(), n)) {
            s.port_speed = in.kept<int32_t>(5, "the DTE rate", n);
            s.port_speed_is_connect_speed = *s.port_speed == 0;
        }
    }
    // Only a capital Y at the start counts, so Yes is true and y is false. When word() returns
    // false the field stays absent, which is not the same as false.
    if (in.word(8, w)) s.page_bell = w[0] == 'Y';
    in.text_into(10, s.caller_name);
    in.text_into(11, s.city);
    in.text_into(12, s.home_phone);
    in.text_into(13, s.data_phone);
    in.text_into(14, s.password);
    if (in.leading(15, "the security level", n)) {
        // Past 32767 the BBS's 16-bit field reads as negative: the highest level.
        s.security_level = n < 0 || n > 32767 ? int16_t{32767} : static_cast<int16_t>(n);
    }
    in.number_into(16, "the times on", s.times_on);
    in.text_into(17, s.last_call_date);
    in.number_into(19, "the minutes left", s.entry_minutes);
    if (in.word(20, w)) s.graphics = w;
    in.number_into(21, "the page length", s.page_length);
    in.text_into(25, s.expiration_date);
    in.number_into(26, "the user record number", s.user_record_number);
    in.number_into(28, "the uploads", s.uploads);
    in.number_into(29, "the downloads", s.downloads);
    in.leading(30, "the daily download K", n);
    in.leading(31, "the daily download K limit", n);
    read_birth_date(in, s);
    if (in.word(35, w)) s.sysop_name = w;  // the first word only
    // Lines 36 to 52 are optional: what is there is read.
    if (in.word(40, w) && w[0] == 'Y') s.record_locking = true;
    in.number_into(41, "the default colour", s.default_colour);
    in.leading(42, "the time credits", n);
    for (int line = 46; line <= 49; ++line)
        in.leading(line, "a file count", n);
    in.leading(51, "the doors opened", n);
    in.leading(52, "the messages left", n);
    in.tell_short_file();
}

}  // namespace

DoorSys parse_door_sys(std::string_view text, DropFileNotes& notes) {
    DoorSys record;
    std::vector<std::string> lines = split_drop_lines(text, DOOR_SYS_LINES);
    record.lines_read = static_cast<int>(lines.size());
    NumberedLines in(std::move(lines), FILE_NAME, DOOR_SYS_REQUIRED_LINES, notes);
    read_lines(in, record);
    return record;
}

std::optional<DoorSys> read_door_sys(std::string_view directory, DropFileNotes& notes) {
    const std::string path = drop_file_path(directory, FILE_NAME);
    std::string text;
    // Nothing is returned only when the file could not be read; a readable file gives a record
    // however little it holds.
    if (!read_drop_text_noted(path, text, notes)) return std::nullopt;
    return parse_door_sys(text, notes);
}

DropFileRecord drop_file_record_of(const DoorSys& f) {
    DropFileRecord r;
    // Goes with the absent fields copied below: what the file did not give is left for the session
    // to keep.
    r.keeps_session = true;
    r.local_mode = f.local_mode;
    r.com_port = f.com_port;
    r.connect_speed = f.connect_speed;
    r.port_speed = f.port_speed;
    r.port_speed_is_connect_speed = f.port_speed_is_connect_speed;
    r.node = f.node;
    r.page_bell = f.page_bell;
    r.caller_name = f.caller_name;
    r.city = f.city;
    r.home_phone = f.home_phone;
    r.data_phone = f.data_phone;
    r.password = f.password;
    r.security_level = f.security_level;
    r.times_on = f.times_on;
    r.last_call_date = f.last_call_date;
    r.entry_minutes = f.entry_minutes;
    // The word is compared whole and in capitals: GR sets ansi alone, RIP sets both, and any other
    // word sets both to false. Without a word neither is assigned.
    if (f.graphics) {
        r.ansi = *f.graphics == "GR" || *f.graphics == "RIP";
        r.rip = *f.graphics == "RIP";
    }
    r.page_length = f.page_length;
    r.expiration_date = f.expiration_date;
    r.user_record_number = f.user_record_number;
    r.uploads = f.uploads;
    r.downloads = f.downloads;
    r.birth_date = f.birth_date;
    r.birth_date_full = f.birth_date_full;
    r.sysop_name = f.sysop_name;
    r.record_locking = f.record_locking;
    r.default_colour = f.default_colour;
    return r;
}

}  // namespace quill
