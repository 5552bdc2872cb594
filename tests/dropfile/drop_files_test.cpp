// Each drop file as the BBS packages write it, built here from the layouts,
// through the one search the run makes and applied to a session.
#include "dropfile/drop_file_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "door/drop_file_session.h"
#include "model/door_session.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

// 2026-05-01 12:00:00 UTC, the run's clock.
constexpr int64_t NOW = 1'777'636'800;

// The line end is a parameter so that cases can be written with CR LF as well as with LF alone.
std::string joined(const Lines& lines, const char* end) {
    std::string text;
    for (const std::string& l : lines)
        text += l + end;
    return text;
}

// A DOOR.SYS of 52 lines as a BBS that says every field writes it.
Lines full_door_sys() {
    // The line is the index plus one. The cases rely on these: 2 and 5 are the connect and port
    // speeds, which differ here, 10 the name, 13 the data phone, 25 the expiration date, 26 the
    // user number, 28 and 29 the uploads and downloads, 32 the birth date, 35 the sysop and 41 the
    // colour.
    return {"COM2:",
            "38400",
            "8",
            "3",
            "115200",
            "Y",
            "N",
            "Y",
            "Y",
            "MARY ANN SMITH",
            "SPRINGFIELD, IL",
            "217-555-1212",
            "217-555-3434",
            "SECRET",
            "100",
            "42",
            "03/15/26",
            "3600",
            "45",
            "GR",
            "23",
            "N",
            "1,2,3",
            "1",
            "12/31/27",
            "17",
            "Z",
            "5",
            "9",
            "0",
            "9999",
            "07/04/76",
            "C:\\BBS\\MAIN",
            "C:\\BBS\\GEN",
            "JANE DOE",
            "MAS",
            "00:00",
            "Y",
            "Y",
            "Y",
            "7",
            "0",
            "01/01/26",
            "12:00",
            "11:00",
            "99",
            "0",
            "100",
            "200",
            "a comment",
            "3",
            "4"};
}

// Envy's DOOR.SYS: lines 23 to 25, 27, 33 and 34 left empty.
Lines envy_door_sys() {
    Lines l = full_door_sys();
    // These are line numbers counted from 1, hence the n - 1 below. The lines are emptied, not
    // removed, so the ones after them keep their place.
    for (int n : {23, 24, 25, 27, 33, 34})
        l[static_cast<std::size_t>(n - 1)] = "";
    return l;
}

// WWIV's DOOR.SYS: COM1 without its colon, the name again on line 13.
Lines wwiv_door_sys() {
    Lines l = full_door_sys();
    l[0] = "COM1";
    l[12] = "MARY ANN SMITH";
    return l;
}

// A good BBSDEV.DRP of 19 lines, with changes applied by line number counted from 1. A key must be
// from 1 to 19, since it indexes the list directly; a case that needs more or fewer lines adds or
// drops them itself.
Lines bbsdev(std::map<int, std::string> changes = {}) {
    Lines l = {"1.0",
               "stdio",
               "",
               "Mary Ann",
               "42",
               "132",
               "50",
               "Y",
               "N",
               "",
               "2026-05-01T12:45:30Z",
               "IBM437",
               "en-US",
               "Synchronet 3.21",
               "Harbourlight BBS",
               "Jane Doe",
               "50",
               "3",
               "N"};
    for (const auto& [n, text] : changes)
        l[static_cast<std::size_t>(n - 1)] = text;
    return l;
}

Lines dorinfo() {
    return {"Harbourlight BBS",
            "JANE",
            "DOE",
            "COM2",
            "19200 BAUD,N,8,1",
            "0",
            "MARY",
            "SMITH",
            "SPRINGFIELD, IL",
            "1",
            "60",
            "25",
            "-1"};
}

// WWIV's own CHAIN.TXT has 31 lines (a second log name on line 20); Envy's 30.
Lines chain_txt(bool wwiv) {
    Lines l = {"12",
               "MAS",
               "MARY SMITH",
               "",
               "33",
               "F",
               "0",
               "05/01/26",
               "80",
               "25",
               "90",
               "0",
               "0",
               "1",
               "1",
               "1800",
               "C:\\WWIV\\GFILES\\",
               "C:\\WWIV\\DATA\\",
               "050126.LOG"};
    if (wwiv) l.push_back("050126.LOG");
    // Fills up to the full length with lines holding their own index, "19" or "20" first. They are
    // numbers that would show up in a check if a reader took a line from too far down.
    while (l.size() < (wwiv ? 31u : 30u))
        l.push_back(std::to_string(l.size()));
    return l;
}

struct File {
    std::string name;
    std::string text;
};

// Rows are filled by position, so the order of the members matters: putting one in the middle
// shifts every row. The two flags have defaults, but kind stands after them, so the rows write
// them out anyway.
struct Case {
    const char* name;
    std::vector<File> files;
    bool bbsdev_env = false;  // BBSDEV_DRP names the first file
    bool line_named = false;
    DropFileKind kind;
    bool refused = false;
    // Each text may be just a part of the note it is looked for in.
    std::vector<std::string> notes;  // each must be among the notes (none: no notes)
    // Must always hold a function, even one that does nothing, since the loop calls it for every
    // row and an empty std::function throws.
    std::function<void(const DoorSession&)> check;
};

std::vector<Case> cases() {
    // The good BBSDEV.DRP with some lines replaced, under its usual name and with CR LF ends.
    const auto drp = [](std::map<int, std::string> c = {}) {
        return File{"BBSDEV.DRP", joined(bbsdev(std::move(c)), "\r\n")};
    };
    // Builds a row for a BBSDEV.DRP that must be refused with the given note. Its check is empty
    // because the loop itself verifies that a refused file leaves the session alone.
    const auto refusal = [&](const char* name, File file, const char* note) {
        return Case{name,   {std::move(file)},        false, false, DropFileKind::bbsdev_drp, true,
                    {note}, [](const DoorSession&) {}};
    };
    // The rows go through DOOR.SYS, which file wins, BBSDEV.DRP taken and refused, DORINFO1.DEF,
    // CHAIN.TXT and no file. Each row gets its own directory, so their order does not matter.
    return {
        {"Envy's DOOR.SYS keeps every field on its line",
         {{"DOOR.SYS", joined(envy_door_sys(), "\r\n")}},
         false,
         false,
         DropFileKind::door_sys,
         false,
         {},
         [](const DoorSession& s) {
             EXPECT_EQ(s.user_record_number, 17);
             EXPECT_EQ(s.uploads, 5);
             EXPECT_EQ(s.downloads, 9);
             // Only the first word of "JANE DOE" is kept from DOOR.SYS.
             EXPECT_EQ(s.sysop_name, "JANE");
             EXPECT_EQ(s.expiration_date, "");
             EXPECT_EQ(s.birth_date, "07/04/76");
             EXPECT_EQ(s.default_colour, 7);
         }},
        {"WWIV's DOOR.SYS with LF line ends and COM1 without a colon",
         {{"door.sys", joined(wwiv_door_sys(), "\n")}},
         false,
         false,
         DropFileKind::door_sys,
         false,
         {},
         [](const DoorSession& s) {
             // A port name without its colon is still a port and does not mean local mode.
             EXPECT_FALSE(s.local_mode);
             // com_port counts from 0: COM1 is 0 here, and COM2 in the DORINFO1.DEF case is 1.
             EXPECT_EQ(s.com_port, 0);
             EXPECT_EQ(s.port_speed, 115200);
             EXPECT_EQ(s.data_phone, "MARY ANN SMITH");
             EXPECT_EQ(s.user_record_number, 17);
             EXPECT_TRUE(s.ansi_enabled);
         }},
        {"an empty DOOR.SYS line that must be a number is no number and no note",
         {{"DOOR.SYS", joined(
                           [] {
                               Lines l = full_door_sys();
                               l[1] = "";
                               l[25] = "   ";
                               return l;
                           }(),
                           "\r\n")}},
         false,
         false,
         DropFileKind::door_sys,
         false,
         {},
         [](const DoorSession& s) {
             EXPECT_EQ(s.connect_speed, 14400);
             EXPECT_EQ(s.user_record_number, 0);
             EXPECT_EQ(s.downloads, 9);
         }},
        {"a DOOR.SYS number that is none is told by its own line",
         {{"DOOR.SYS", joined(
                           [] {
                               Lines l = envy_door_sys();
                               l[28] = "sysop";
                               return l;
                           }(),
                           "\r\n")}},
         false,
         false,
         DropFileKind::door_sys,
         false,
         {"DOOR.SYS line 29: expected the downloads (a number), got \"sysop\""},
         [](const DoorSession& s) { EXPECT_EQ(s.user_record_number, 17); }},
        {"DOOR.SYS wins over DOOR32.SYS, BBSDEV.DRP, DORINFO1.DEF and CHAIN.TXT",
         {{"DOOR.SYS", joined(full_door_sys(), "\r\n")},
          {"DOOR32.SYS", "2\r\n7\r\n"},
          drp(),
          {"DORINFO1.DEF", joined(dorinfo(), "\r\n")},
          {"CHAIN.TXT", joined(chain_txt(true), "\r\n")}},
         false,
         false,
         DropFileKind::door_sys,
         false,
         {},
         [](const DoorSession& s) { EXPECT_EQ(s.caller_name, "MARY ANN SMITH"); }},
        {"BBSDEV_DRP wins over DOOR.SYS",
         {drp(), {"DOOR.SYS", joined(full_door_sys(), "\r\n")}},
         true,
         false,
         DropFileKind::bbsdev_drp,
         false,
         {},
         [](const DoorSession& s) { EXPECT_EQ(s.caller_name, "Mary Ann"); }},
        {"BBSDEV.DRP: the caller on standard input and output in code page 437",
         {drp()},
         false,
         false,
         DropFileKind::bbsdev_drp,
         false,
         {},
         [](const DoorSession& s) {
             // "stdio" is a remote caller without a socket: not local mode, and line_socket stays
             // -1.
             EXPECT_FALSE(s.local_mode);
             EXPECT_EQ(s.line_socket, -1);
             EXPECT_EQ(s.line_encoding, LINE_ENCODING_CP437);
             EXPECT_EQ(s.caller_name, "Mary Ann");
             EXPECT_EQ(s.first_name, "Mary");
             EXPECT_EQ(s.last_name, "Ann");
             EXPECT_EQ(s.user_record_number, 42);
             EXPECT_EQ(s.screen_columns, 132);
             EXPECT_EQ(s.screen_rows, 50);
             EXPECT_TRUE(s.ansi_enabled);
             EXPECT_FALSE(s.rip_enabled);
             // From 12:00:00 to 12:45:30 is 2730 seconds; 2730 / 60 drops the half minute.
             EXPECT_EQ(s.entry_minutes, 45);  // 45.5 minutes to the logoff
             EXPECT_EQ(s.security_level, 50);
             EXPECT_EQ(s.node, 3);
             // Unlike DOOR.SYS, where only the first word is kept, the sysop's whole name is
             // taken.
             EXPECT_EQ(s.sysop_name, "Jane Doe");
         }},
        {"BBSDEV.DRP: a socket, UTF-8 with LF line ends, a name beyond code page 437",
         {{"bbsdev.drp", joined(bbsdev({{2, "socket"},
                                        {3, "9"},
                                        {4, "Zo\xc3\xab \xe2\x82\xac"},
                                        {9, "Y"},
                                        {11, ""},
                                        {12, "UTF-8"},
                                        {17, "70000"}}),
                                "\n")}},
         false,
         false,
         DropFileKind::bbsdev_drp,
         false,
         {"BBSDEV.DRP line 4: the alias has 1 character(s) code page 437 lacks; kept as \"?\""},
         [](const DoorSession& s) {
             EXPECT_EQ(s.line_socket, 9);
             EXPECT_EQ(s.line_encoding, LINE_ENCODING_UTF8);
             // Names are held in code page 437 even when the line speaks UTF-8. The two bytes c3
             // ab become the single byte 89, and the euro sign, which that code page lacks,
             // becomes "?". It counts as one character in the note although it is three bytes
             // long.
             EXPECT_EQ(s.caller_name, "Zo\x89 ?");
             EXPECT_TRUE(s.rip_enabled);
             EXPECT_TRUE(s.ansi_enabled);
             EXPECT_EQ(s.entry_minutes, 32767);  // no forced logoff
             // 70000 does not fit the session's 16-bit level and is held at the largest value.
             EXPECT_EQ(s.security_level, 32767);
         }},
        {"BBSDEV.DRP: a later minor version appends lines",
         {{"BBSDEV.DRP", joined(bbsdev({{1, "1.7"}}), "\r\n") + "something new\r\nmore\r\n"}},
         false,
         false,
         DropFileKind::bbsdev_drp,
         false,
         {},
         [](const DoorSession& s) { EXPECT_EQ(s.user_record_number, 42); }},
        {"BBSDEV.DRP: an opaque user key is user number 0",
         {drp({{5, "u-7f3a"}})},
         false,
         false,
         DropFileKind::bbsdev_drp,
         false,
         {"BBSDEV.DRP line 5: the user key \"u-7f3a\" is no user number; the draft gets user "
          "number 0"},
         [](const DoorSession& s) { EXPECT_EQ(s.user_record_number, 0); }},
        {"BBSDEV.DRP: local is local mode with the file's caller",
         {drp({{2, "local"}})},
         false,
         false,
         DropFileKind::bbsdev_drp,
         false,
         {},
         [](const DoorSession& s) {
             // Local mode changes only where the session runs: the name still comes from the file.
             EXPECT_TRUE(s.local_mode);
             EXPECT_EQ(s.caller_name, "Mary Ann");
         }},
        {"BBSDEV.DRP: a serial kind with QUILL_LINE naming the device",
         {drp({{2, "serial"}, {3, "COM1"}})},
         false,
         true,
         DropFileKind::bbsdev_drp,
         false,
         {},
         [](const DoorSession& s) {
             EXPECT_FALSE(s.local_mode);
             EXPECT_EQ(s.line_socket, -1);
         }},
        refusal("refused: a byte-order mark",
                {"BBSDEV.DRP", "\xef\xbb\xbf" + joined(bbsdev(), "\r\n")},
                "BBSDEV.DRP line 1: refused: the file begins with a byte-order mark"),
        refusal("refused: bad UTF-8", drp({{16, "Jane \xc3("}}),
                "BBSDEV.DRP line 16: refused: the line is not UTF-8"),
        refusal("refused: too few lines",
                {"BBSDEV.DRP", joined(
                                   [] {
                                       Lines l = bbsdev();
                                       // Leaves 18 lines, one short of the 19 that version 1.0
                                       // needs. Additional lines are accepted, as the 1.7 case
                                       // shows, but missing ones are not.
                                       l.pop_back();
                                       return l;
                                   }(),
                                   "\r\n")},
                "BBSDEV.DRP line 19: refused: the file ends after line 18 of 19"),
        refusal("refused: major version 2", drp({{1, "2.0"}}),
                "BBSDEV.DRP line 1: refused: format version 2.0 is not 1.x, which QUILL reads"),
        refusal("refused: no version", drp({{1, "one"}}),
                "BBSDEV.DRP line 1: refused: expected the format version MAJOR.MINOR, got "
                "\"one\""),
        refusal("refused: an empty alias", drp({{4, ""}}),
                "BBSDEV.DRP line 4: refused: the user alias is empty"),
        refusal("refused: an empty key", drp({{5, ""}}),
                "BBSDEV.DRP line 5: refused: the user key is empty"),
        refusal("refused: an empty board", drp({{15, ""}}),
                "BBSDEV.DRP line 15: refused: the board name is empty"),
        refusal("refused: bad columns", drp({{6, "wide"}}),
                "BBSDEV.DRP line 6: refused: expected the screen columns (a number), got "
                "\"wide\""),
        refusal("refused: bad node", drp({{18, "-1"}}),
                "BBSDEV.DRP line 18: refused: expected the node number (a number), got \"-1\""),
        refusal("refused: ANSI neither Y nor N", drp({{8, "yes"}}),
                "BBSDEV.DRP line 8: refused: expected Y or N, got \"yes\""),
        refusal("refused: a logoff already passed", drp({{11, "2026-05-01T11:59:59Z"}}),
                "BBSDEV.DRP line 11: refused: the forced logoff 2026-05-01T11:59:59Z has "
                "already passed"),
        refusal("refused: a logoff that is not UTC", drp({{11, "2026-05-01T12:45:00+02:00"}}),
                "BBSDEV.DRP line 11: refused: expected the forced logoff as a UTC time"),
        refusal("refused: an unknown kind", drp({{2, "carrier-pigeon"}}),
                "BBSDEV.DRP line 2: refused: communications type \"carrier-pigeon\" is none of"),
        refusal("refused: fossil without QUILL_LINE", drp({{2, "fossil"}}),
                "BBSDEV.DRP line 2: refused: communications type \"fossil\" needs the caller's "
                "device named in QUILL_LINE"),
        refusal("refused: a socket without a descriptor", drp({{2, "socket"}}),
                "BBSDEV.DRP line 3: refused: expected the socket descriptor (a number), got "
                "\"\""),
        {"DORINFO1.DEF alone",
         {{"dorinfo1.def", joined(dorinfo(), "\r\n")}},
         false,
         false,
         DropFileKind::dorinfo,
         false,
         {},
         [](const DoorSession& s) {
             EXPECT_FALSE(s.local_mode);
             // COM2 counted from 0.
             EXPECT_EQ(s.com_port, 1);
             // The number at the start of "19200 BAUD,N,8,1"; the rest of the line is not part of
             // the speed.
             EXPECT_EQ(s.port_speed, 19200);
             EXPECT_EQ(s.caller_name, "MARY SMITH");
             EXPECT_EQ(s.last_name, "SMITH");
             EXPECT_EQ(s.city, "SPRINGFIELD, IL");
             EXPECT_TRUE(s.ansi_enabled);
             EXPECT_EQ(s.security_level, 60);
             EXPECT_EQ(s.entry_minutes, 25);
             EXPECT_EQ(s.sysop_name, "JANE");
         }},
        {"DORINFO1.DEF with COM0 and RIP graphics",
         {{"DORINFO1.DEF", joined(
                               [] {
                                   Lines l = dorinfo();
                                   // COM0 is how this file says there is no remote line, so local
                                   // mode must follow.
                                   l[3] = "COM0";
                                   l[9] = "3";
                                   return l;
                               }(),
                               "\n")}},
         false,
         false,
         DropFileKind::dorinfo,
         false,
         {},
         [](const DoorSession& s) {
             EXPECT_TRUE(s.local_mode);
             EXPECT_TRUE(s.rip_enabled);
         }},
        {"WWIV's CHAIN.TXT of 31 lines alone",
         {{"CHAIN.TXT", joined(chain_txt(true), "\r\n")}},
         false,
         false,
         DropFileKind::chain_txt,
         false,
         {},
         [](const DoorSession& s) {
             EXPECT_EQ(s.user_record_number, 12);
             EXPECT_EQ(s.caller_name, "MARY SMITH");
             EXPECT_EQ(s.screen_columns, 80);
             EXPECT_EQ(s.screen_rows, 25);
             EXPECT_EQ(s.security_level, 90);
             EXPECT_TRUE(s.ansi_enabled);
             EXPECT_FALSE(s.local_mode);
             EXPECT_EQ(s.entry_minutes, 30);
         }},
        {"Envy's CHAIN.TXT of 30 lines, ASCII, local",
         {{"chain.txt", joined(
                            [] {
                                Lines l = chain_txt(false);
                                l[13] = "0";
                                l[14] = "0";
                                return l;
                            }(),
                            "\n")}},
         false,
         false,
         DropFileKind::chain_txt,
         false,
         {},
         [](const DoorSession& s) {
             EXPECT_EQ(s.user_record_number, 12);
             EXPECT_FALSE(s.ansi_enabled);
             EXPECT_TRUE(s.local_mode);
         }},
        {"a CHAIN.TXT screen size below zero stays unknown",
         {{"CHAIN.TXT", joined(
                            [] {
                                Lines l = chain_txt(true);
                                l[8] = "-40";
                                l[9] = "-1";
                                return l;
                            }(),
                            "\r\n")}},
         false,
         false,
         DropFileKind::chain_txt,
         false,
         {"CHAIN.TXT line 9: the screen columns -40 is below zero; ignored",
          "CHAIN.TXT line 10: the screen rows -1 is below zero; ignored"},
         [](const DoorSession& s) {
             // 0 stands for an unknown size, so the negative number must not reach the session.
             // The other lines are still taken.
             EXPECT_EQ(s.screen_columns, 0);
             EXPECT_EQ(s.screen_rows, 0);
             EXPECT_EQ(s.user_record_number, 12);
         }},
        {"no drop file at all",
         {},
         false,
         false,
         DropFileKind::none,
         false,
         {},
         [](const DoorSession& s) { EXPECT_EQ(s.caller_name, "KEPT"); }},
    };
}

// Runs each row through read_drop_files and apply_drop_file, and checks the reading before the
// session. SCOPED_TRACE names the row in every failure message.
TEST(DropFiles, EachFileAsItsBbsWritesIt) {
    const fs::path root = fs::path(::testing::TempDir()) / "quill_drop_files";
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Starts each row with an empty directory. A file left from the row before could win the
        // search, and a run that stopped at an ASSERT leaves its directory behind.
        fs::remove_all(root);
        fs::create_directories(root);
        for (const File& f : c.files)
            std::ofstream(root / f.name, std::ios::binary) << f.text;
        DoorSession config;
        config.bbs_directory = root.string();
        DropFileSearch search;
        // The fixed clock keeps the forced logoff times in the rows before or after now as
        // intended, on whatever day the test runs.
        search.now_unix_seconds = NOW;
        search.line_named = c.line_named;
        // Kept in a named string because the search holds only a char pointer to it: the c_str()
        // of a temporary would be gone before read_drop_files uses it.
        const std::string env_path = c.bbsdev_env ? (root / c.files[0].name).string() : "";
        if (c.bbsdev_env) search.bbsdev_path = env_path.c_str();

        const DropFileReading reading = read_drop_files(config, search);
        // Holds for refused files too, which still report what they are.
        EXPECT_EQ(reading.kind, c.kind) << drop_file_kind_name(reading.kind);
        EXPECT_EQ(reading.refused, c.refused);
        // `quill --check` weighs each note by what it is about: a refused
        // file has exactly one refusal, a taken one none.
        ASSERT_EQ(reading.notes.at.size(), reading.notes.messages.size());
        EXPECT_EQ(
            std::count_if(reading.notes.at.begin(), reading.notes.at.end(),
                          [](const DropNoteAt& at) { return at.kind == DropNoteKind::refusal; }),
            c.refused ? 1 : 0);
        // An empty list demands silence. In the row where DOOR.SYS wins, the DOOR32.SYS beside it
        // has just two lines, and no note about it may appear.
        if (c.notes.empty()) {
            EXPECT_TRUE(reading.notes.messages.empty())
                << ::testing::PrintToString(reading.notes.messages);
        }
        // Notes beyond the expected ones do not fail a row that lists some.
        for (const std::string& want : c.notes) {
            bool found = false;
            for (const std::string& m : reading.notes.messages)
                found = found || m.find(want) != std::string::npos;
            EXPECT_TRUE(found) << want << " in "
                               << ::testing::PrintToString(reading.notes.messages);
        }
        DoorSession s = config;
        // Set after the reading and before applying, so that a name from the file must replace it.
        s.caller_name = "KEPT";
        // False in two situations: the file was refused, or there was none.
        EXPECT_EQ(apply_drop_file(reading, s), !c.refused && c.kind != DropFileKind::none);
        if (c.refused) {
            EXPECT_EQ(s.caller_name, "KEPT");
        }
        // Called for refused rows as well, with the session as apply_drop_file left it.
        c.check(s);
    }
    fs::remove_all(root);
}

TEST(DropFiles, ReadingChangesNothing) {
    // The search reads: the session it is given and the files stay as they were.
    const fs::path root = fs::path(::testing::TempDir()) / "quill_drop_files_ro";
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string text = joined(envy_door_sys(), "\r\n");
    std::ofstream(root / "DOOR.SYS", std::ios::binary) << text;
    DoorSession config;
    config.bbs_directory = root.string();
    config.caller_name = "KEPT";
    // Read twice, so that a first reading which renamed, moved or deleted the file would show as a
    // different path or kind, or as a changed file below.
    const DropFileReading first = read_drop_files(config, DropFileSearch{});
    const DropFileReading second = read_drop_files(config, DropFileSearch{});
    EXPECT_EQ(config.caller_name, "KEPT");
    EXPECT_EQ(first.path, second.path);
    EXPECT_EQ(first.kind, DropFileKind::door_sys);
    // Opened in binary so that a change from CR LF to LF would be seen on platforms that translate
    // line ends.
    std::ifstream in(root / "DOOR.SYS", std::ios::binary);
    // istreambuf_iterator hands over every byte, white space included; the empty braces are the
    // end of the stream.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    fs::remove_all(root);
}

// Only the UTC form with "T" and "Z" counts, and either letter may be lower case. An offset is
// refused even when it is +00:00. A fraction of a second is read and dropped, but a point without
// digits is refused. The date must exist: 29 February passes in 2024 and fails in 2025, and hour
// 24 is out of range.
TEST(UtcTime, ReadsRfc3339UtcOnly) {
    struct Case {
        const char* text;
        bool ok;
        int64_t seconds;
    };
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", true, 0},       {"2026-05-01T12:00:00Z", true, NOW},
        {"2026-05-01t12:00:00.250z", true, NOW}, {"2024-02-29T00:00:00Z", true, 1'709'164'800},
        {"2025-02-29T00:00:00Z", false, 0},      {"2026-13-01T00:00:00Z", false, 0},
        {"2026-05-01T24:00:00Z", false, 0},      {"2026-05-01 12:00:00Z", false, 0},
        {"2026-05-01T12:00:00", false, 0},       {"2026-05-01T12:00:00+00:00", false, 0},
        {"2026-05-01T12:00:00.Z", false, 0},     {"", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1 so that a call which returned true without writing a result would fail,
        // even on the 1970 row, where the right answer is 0.
        int64_t s = -1;
        EXPECT_EQ(parse_utc_time(c.text, s), c.ok);
        // What s holds after a failed parse is left open here, so no caller should count on it.
        if (c.ok) {
            EXPECT_EQ(s, c.seconds);
        }
    }
}

}  // namespace
}  // namespace quill
