/*
 * Takes the text of a DOOR32.SYS through the path a run uses: parse_door32_sys fills a Door32Sys
 * and adds what it dislikes to the DropFileNotes, drop_file_record_of turns the result into a
 * record, and apply_drop_file_record writes that record into a DoorSession. Apart from the empty
 * file, the cases start from one good caller, overwrite single lines and join them again. An index
 * into those lines is one less than the line number a note gives.
 */
#include "dropfile/door32_file.h"
#include "door/drop_file_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/door_session.h"

namespace quill {
namespace {

// The end is added after the last line too, so the text never stops in the middle of a line.
std::string file_of(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string text;
    for (const std::string& l : lines)
        text += l + end;
    return text;
}

const std::vector<std::string> TELNET_CALLER = {
    "2", "7", "38400", "Harbourlight BBS", "12", "MARY ANN SMITH", "MAS", "100", "45", "1", "3"};

TEST(Door32File, ReadsTheElevenLines) {
    DropFileNotes notes;
    const Door32Sys r = parse_door32_sys(file_of(TELNET_CALLER), notes);
    EXPECT_TRUE(notes.messages.empty());
    EXPECT_EQ(r.comm_type, DOOR32_TELNET);
    EXPECT_EQ(r.handle, 7);
    EXPECT_EQ(r.baud, 38400);
    EXPECT_EQ(r.bbs_name, "Harbourlight BBS");
    EXPECT_EQ(r.user_record, 12);
    EXPECT_EQ(r.real_name, "MARY ANN SMITH");
    EXPECT_EQ(r.alias, "MAS");
    EXPECT_EQ(r.security_level, 100);
    EXPECT_EQ(r.minutes_left, 45);
    EXPECT_EQ(r.emulation, 1);
    EXPECT_EQ(r.node, 3);

    DoorSession s;
    apply_drop_file_record(drop_file_record_of(r), s);
    EXPECT_FALSE(s.local_mode);
    EXPECT_EQ(s.line_socket, 7);
    EXPECT_EQ(s.connect_speed, 38400);
    EXPECT_EQ(s.port_speed, 38400);
    EXPECT_EQ(s.user_record_number, 12);
    EXPECT_EQ(s.caller_name, "MARY ANN SMITH");
    EXPECT_EQ(s.first_name, "MARY");
    // Only the first two words of the name are split off; the third, "SMITH", lives on in
    // caller_name alone.
    EXPECT_EQ(s.last_name, "ANN");
    EXPECT_EQ(s.security_level, 100);
    EXPECT_EQ(s.entry_minutes, 45);
    EXPECT_TRUE(s.ansi_enabled);
    EXPECT_FALSE(s.rip_enabled);
    EXPECT_EQ(s.node, 3);
    // What DOOR32.SYS does not say: local defaults that fit, nothing that
    // would pre-fill the caller's draft.
    EXPECT_EQ(s.page_length, 24);
    EXPECT_EQ(s.sysop_name, "SYSOP");
    EXPECT_TRUE(s.record_locking);
    EXPECT_EQ(s.default_colour, 15);
    EXPECT_EQ(s.city, "");
    EXPECT_EQ(s.home_phone, "");
    EXPECT_EQ(s.birth_date, "");
    EXPECT_EQ(s.password, "");
}

TEST(Door32File, CommTypesAndEmulations) {
    struct Case {
        const char* comm;
        const char* handle;
        const char* emulation;
        bool local;
        int socket;
        bool ansi;
        bool rip;
    };
    // A socket is taken only for comm type 2 with a handle that is a usable number; otherwise
    // line_socket is -1. No row is local mode, not even comm type 0. Emulation 3 is ANSI with RIP,
    // 1, 2 and 4 are ANSI alone, 0 and 5 neither.
    const Case cases[] = {
        {"0", "0", "0", false, -1, false, false},
        // Comm type 0 never takes the handle, whichever descriptor it names.
        {"0", "5", "1", false, -1, true, false},
        {"1", "3", "1", false, -1, true, false},
        {"2", "-1", "2", false, -1, true, false},
        {"2", "5", "3", false, 5, true, true},
        {"2", "9", "4", false, 9, true, false},
        {"7", "9", "1", false, -1, true, false},
        {"2", "99999999999", "5", false, -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.comm) + " " + c.handle + " " + c.emulation);
        std::vector<std::string> lines = TELNET_CALLER;
        lines[0] = c.comm;
        lines[1] = c.handle;
        lines[9] = c.emulation;
        DropFileNotes notes;
        DoorSession s;
        apply_drop_file_record(drop_file_record_of(parse_door32_sys(file_of(lines, "\n"), notes)),
                               s);
        EXPECT_EQ(s.local_mode, c.local);
        EXPECT_EQ(s.line_socket, c.socket);
        EXPECT_EQ(s.ansi_enabled, c.ansi);
        EXPECT_EQ(s.rip_enabled, c.rip);
    }
}

TEST(Door32File, ShortLongAndBinaryLinesAreToldNeverOverflow) {
    std::vector<std::string> lines = TELNET_CALLER;
    lines[5] = std::string(5000, 'N') + " " + std::string(5000, 'M');
    // The length is given because the bytes begin with a NUL, at which a plain C string would end
    // and leave the line empty.
    lines[7] = std::string("\x00\xff\x1b[2J", 6);
    lines[8] = std::string(5000, '9');
    lines[9] = "1 ANSI";
    lines.resize(10);
    DropFileNotes notes;
    const Door32Sys r = parse_door32_sys(file_of(lines) +
                                             "\x1a"
                                             "junk after the end",
                                         notes);
    EXPECT_EQ(r.real_name.size(), 127u);
    EXPECT_EQ(r.minutes_left, 32767);
    EXPECT_EQ(r.emulation, 0);
    EXPECT_EQ(notes.messages,
              (std::vector<std::string>{
                  "DOOR32.SYS line 8: expected the security level (a number), got "
                  "\"\\x00\\xff\\x1b[2J\"",
                  "DOOR32.SYS line 9: the minutes left \"" + std::string(40, '9') +
                      "...\" is out of range; taken as 32767",
                  "DOOR32.SYS line 10: expected the emulation (a number), got \"1 ANSI\"",
                  "DOOR32.SYS line 11: missing: the file ends after line 10 of 11"}));
    // What each note is about, for `quill --check` to weigh it.
    ASSERT_EQ(notes.at.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notes.at[i].line, static_cast<int>(8 + i));
        EXPECT_EQ(notes.at[i].kind, DropNoteKind::value);
    }
    EXPECT_EQ(notes.at[3].line, 11);
    EXPECT_EQ(notes.at[3].kind, DropNoteKind::missing);
    DoorSession s;
    apply_drop_file_record(drop_file_record_of(r), s);
    // The 127 characters kept of the name are all "N", with no space among them, so the session
    // cuts them to its own sizes and finds no last name.
    EXPECT_EQ(s.caller_name.size(), 32u);
    EXPECT_EQ(s.first_name.size(), 29u);
    EXPECT_EQ(s.last_name, "");
}

TEST(Door32File, AnEmptyFileIsACallerOnStandardInputAndOutputWithNotes) {
    DropFileNotes notes;
    DoorSession s;
    // The record is applied directly, so a missing name does not stop it here; read_drop_files is
    // where such a file gets refused.
    apply_drop_file_record(drop_file_record_of(parse_door32_sys("", notes)), s);
    EXPECT_FALSE(s.local_mode);
    EXPECT_EQ(s.line_socket, -1);
    // Only the first missing line is told, not all eleven.
    ASSERT_EQ(notes.messages.size(), 1u);
    EXPECT_EQ(notes.messages[0], "DOOR32.SYS line 1: missing: the file ends after line 0 of 11");
}

}  // namespace
}  // namespace quill
