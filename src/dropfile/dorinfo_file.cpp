/*
 * Reads the text of a DORINFO file into a DorInfo and maps that to the session's DropFileRecord.
 * The file's name varies with the node, so the parser is told which name its notes should carry.
 * Speed, graphics, level and minutes stay absent when their line gives no number, and the
 * conversion keeps them so.
 */
#include "dropfile/dorinfo_file.h"

#include <vector>

#include "dropfile/numbered_lines.h"

namespace quill {

DorInfo parse_dorinfo(std::string_view text, std::string_view shown_as, DropFileNotes& notes) {
    DorInfo r;
    std::vector<std::string> lines = split_drop_lines(text, DORINFO_LINES);
    r.lines_read = static_cast<int>(lines.size());
    NumberedLines in(std::move(lines), shown_as, DORINFO_LINES, notes);
    in.text(1, r.bbs_name);
    in.text(2, r.sysop_first);
    in.text(3, r.sysop_last);
    std::string w;
    // A blank line must leave local_mode absent; without this test it would end up as port 0 and
    // pass for a local run.
    if (in.text(4, w) && !trimmed(w).empty()) {
        // COMn, with or without a colon; COM0 (or no number) is local.
        w = first_word(w);
        long long port = 0;
        if (w.size() <= 3 || !leading_number(w.c_str() + 3, port)) port = 0;
        r.local_mode = port == 0;
        // Ports are stored from zero: COM2 gives 1, and a port below zero gives -1.
        if (port != 0) r.com_port = saturate_to<int16_t>(port < 1 ? -1 : port - 1);
    }
    long long n = 0;
    if (in.leading(5, "the baud rate", n)) r.baud = saturate_to<int32_t>(n);
    in.text(7, r.first_name);
    in.text(8, r.last_name);
    in.text(9, r.city);
    if (in.leading(10, "the graphics", n)) {
        if (n < 0 || n > 3) {
            in.note(10, "graphics " + std::to_string(n) + " is none of 0 to 3; taken as ASCII");
            n = 0;
        }
        r.graphics = static_cast<int>(n);
    }
    if (in.leading(11, "the security level", n))
        r.security_level = n < 0 || n > 32767 ? int16_t{32767} : static_cast<int16_t>(n);
    if (in.leading(12, "the minutes left", n))
        r.minutes_left = in.kept<int16_t>(12, "the minutes left", n);
    in.tell_short_file();
    return r;
}

std::string dorinfo_file_name(int node) {
    // Node 4 gives DORINFO4.DEF; zero and negative nodes share DORINFO1.DEF.
    const int x = node >= 1 ? node : 1;
    return "DORINFO" + std::to_string(x) + ".DEF";
}

DropFileRecord drop_file_record_of(const DorInfo& f) {
    DropFileRecord r;
    r.local_mode = f.local_mode;
    r.com_port = f.com_port;
    if (f.baud) {
        r.connect_speed = *f.baud;
        if (*f.baud > 0) r.port_speed = *f.baud;
    }
    // Trimming removes the joining space when either name is empty.
    r.caller_name = trimmed(f.first_name + " " + f.last_name);
    r.city = f.city;
    if (f.graphics) {
        r.ansi = *f.graphics != 0;
        r.rip = *f.graphics == 3;
    }
    r.security_level = f.security_level;
    r.entry_minutes = f.minutes_left;
    if (!f.sysop_first.empty()) r.sysop_name = first_word(f.sysop_first);
    return r;
}

}  // namespace quill
