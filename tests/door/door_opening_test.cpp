/*
 * Runs the door's opening against real files and a sysop keyboard: reading the drop file into the
 * session, falling back to the local-mode question, and what the chosen mode allows afterwards.
 * DropFileTest makes a directory for the test and points the session at it. LocalQuestionTest adds
 * a captured standard error and a key that is typed or missing, and ShellKeyTest puts a pty on
 * standard input. The session under test lives in the global door_run(), so a table of several
 * cases has to reset it before each one and then set the directory again.
 */
#include "door/door_opening.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "door/drop_file_session.h"
#include "door/sysop_console.h"
#include "door/time_watch.h"
#include "host/console/console_stream.h"
#include "model/door_session.h"
#include "model/run_options.h"
#include "pc/video_bios.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// A complete 52-line drop file of a caller on COM2 with an ANSI terminal.
const std::vector<std::string> FULL_DROP_FILE = {
    "COM2:",            // 1
    "2400",             // 2
    "8",                // 3
    "3",                // 4
    "N",                // 5
    "Y",                // 6
    "N",                // 7
    "Y",                // 8
    "Y",                // 9
    "JOHN Q PUBLIC",    // 10
    "SPRINGFIELD, IL",  // 11
    "217-555-1212",     // 12
    "217-555-3434",     // 13
    "SECRET",           // 14
    "100",              // 15
    "42",               // 16
    "03/15/26",         // 17
    "3600",             // 18
    "45",               // 19
    "GR",               // 20
    "23",               // 21
    "N",                // 22
    "1,2,3",            // 23
    "1",                // 24
    "12/31/27",         // 25
    "17",               // 26
    "Z",                // 27
    "5",                // 28
    "9",                // 29
    "0",                // 30
    "9999",             // 31
    "07/04/76",         // 32
    "C:\\BBS\\MAIN",    // 33
    "C:\\BBS\\GEN",     // 34
    "JANE DOE",         // 35
    "JQP",              // 36
    "00:00",            // 37
    "Y",                // 38
    "Y",                // 39
    "Y",                // 40
    "7",                // 41
    "0",                // 42
    "01/01/26",         // 43
    "12:00",            // 44
    "11:00",            // 45
    "99",               // 46
    "0",                // 47
    "100",              // 48
    "200",              // 49
    "NICE GUY",         // 50
    "3",                // 51
    "4",                // 52
};

class DropFileTest : public testing::DoorFixture {
protected:
    void SetUp() override {
        // The base comes first because the directory is written into the run that it prepares.
        DoorFixture::SetUp();
        // The process id and test name keep test processes that run side by side apart. A
        // parameterised test's name contains a slash, so the path can be two levels deep;
        // create_directories makes both.
        dir = fs::temp_directory_path() /
              ("quill_drop_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        door_run().session.bbs_directory = dir.string();
    }
    // A fresh run (as SetUp leaves it) for the next case of a table.
    void fresh_run() {
        // Resets the run but not the disk: a drop file from the case before stays until
        // write_drop_file overwrites it under the same name.
        testing::reset_door_state(clock_, idle, line);
        door_run().session.bbs_directory = dir.string();
    }
    void TearDown() override {
        fs::remove_all(dir);
        DoorFixture::TearDown();
    }

    // Writes the lines with CR LF ends, as a DOS BBS does, under the given
    // file name (the door must find it whatever its case).
    void write_drop_file(const std::vector<std::string>& lines,
                         const std::string& name = "door.sys") {
        // Binary mode writes CR LF exactly as given. Opening also truncates, so a 12-line case
        // leaves nothing behind of a 52-line file written before it.
        std::ofstream out(dir / name, std::ios::binary);
        for (const auto& l : lines)
            out << l << "\r\n";
    }

    fs::path dir;
};

// One variation of FULL_DROP_FILE: lines are replaced first, then the file is cut, and check looks
// at the session that results. The checks capture nothing and go through session(), so they see
// the run as it is when they are called, not when the table was built.
struct DropCase {
    const char* name;
    std::map<int, std::string> lines;  // line number -> replacement
    std::size_t keep_lines;            // the file is cut after this many lines
    std::function<void()> check;
};

// The session of the run in progress (each test begins a fresh run).
const DoorSession& session() {
    return door_run().session;
}

std::vector<DropCase> drop_cases() {
    return {
        {"full file",
         {},
         52,
         [] {
             EXPECT_FALSE(session().local_mode);
             // The port index is the COM number less one, so COM2 gives 1.
             EXPECT_EQ(session().com_port, 1);
             EXPECT_EQ(session().connect_speed, 2400);
             EXPECT_EQ(session().port_speed, 2400);
             EXPECT_EQ(session().node, 3);
             EXPECT_TRUE(session().page_bell);
             EXPECT_EQ(session().caller_name, "JOHN Q PUBLIC");
             EXPECT_EQ(session().first_name, "JOHN");
             // The second word is taken as the last name, even when a third follows; PUBLIC
             // survives in caller_name.
             EXPECT_EQ(session().last_name, "Q");
             EXPECT_EQ(session().city, "SPRINGFIELD, IL");
             EXPECT_EQ(session().home_phone, "217-555-1212");
             EXPECT_EQ(session().data_phone, "217-555-3434");
             EXPECT_EQ(session().password, "SECRET");
             EXPECT_EQ(session().security_level, 100);
             EXPECT_EQ(session().times_on, 42);
             EXPECT_EQ(session().last_call_date, "03/15/26");
             EXPECT_EQ(session().entry_minutes, 45);
             EXPECT_TRUE(session().ansi_enabled);
             EXPECT_FALSE(session().rip_enabled);
             EXPECT_EQ(session().page_length, 23);
             EXPECT_EQ(session().expiration_date, "12/31/27");
             EXPECT_EQ(session().user_record_number, 17);
             EXPECT_EQ(session().uploads, 5);
             EXPECT_EQ(session().downloads, 9);
             EXPECT_EQ(session().birth_date, "07/04/76");
             EXPECT_EQ(session().sysop_name, "JANE");
             EXPECT_TRUE(session().record_locking);
             EXPECT_EQ(session().default_colour, 7);
         }},
        {"COM0: is local with the drop file's caller",
         {{1, "COM0:"}},
         52,
         [] {
             EXPECT_TRUE(session().local_mode);
             // Index 0 is also what COM1 gives by the less-one rule, so com_port alone cannot tell
             // a local run; local_mode has to be asked.
             EXPECT_EQ(session().com_port, 0);
             EXPECT_EQ(session().caller_name, "JOHN Q PUBLIC");
         }},
        {"COM10: is port index 9",
         {{1, "COM10:"}},
         52,
         [] {
             EXPECT_FALSE(session().local_mode);
             // Ten less one. By the same rule COM32768: below gives 32767, the largest value an
             // int16_t holds.
             EXPECT_EQ(session().com_port, 9);
         }},
        {"a negative port number past any integer is no port index, and no local run",
         {{1, "COM-99999999999999999999:"}},
         52,
         [] {
             EXPECT_FALSE(session().local_mode);
             // The number must neither wrap round into a usable index nor be mistaken for COM0:,
             // so the result is -1 with local_mode still false.
             EXPECT_EQ(session().com_port, -1);
         }},
        {"COM32768: is the last index there is",
         {{1, "COM32768:"}},
         52,
         [] { EXPECT_EQ(session().com_port, INT16_MAX); }},
        {"a port word without a number is local",
         {{1, "LOCAL"}},
         52,
         [] { EXPECT_TRUE(session().local_mode); }},
        {"DTE rate Y", {{5, "Y"}}, 52, [] { EXPECT_EQ(session().port_speed, 19200); }},
        {"DTE rate N", {{5, "N"}}, 52, [] { EXPECT_EQ(session().port_speed, 2400); }},
        {"DTE rate 38400", {{5, "38400"}}, 52, [] { EXPECT_EQ(session().port_speed, 38400); }},
        {"DTE rate 0", {{5, "0"}}, 52, [] { EXPECT_EQ(session().port_speed, 2400); }},
        {"DTE rate X", {{5, "X"}}, 52, [] { EXPECT_EQ(session().port_speed, 38400); }},
        {"graphics RIP",
         {{20, "RIP"}},
         52,
         [] {
             // RIP switches ANSI on as well, while GR in the full file sets ANSI alone.
             EXPECT_TRUE(session().ansi_enabled);
             EXPECT_TRUE(session().rip_enabled);
         }},
        {"graphics gr",
         {{20, "gr"}},
         52,
         [] {
             // The comparison is case-sensitive: gr does not count as GR, and the caller gets no
             // graphics.
             EXPECT_FALSE(session().ansi_enabled);
             EXPECT_FALSE(session().rip_enabled);
         }},
        {"graphics NG",
         {{20, "NG"}},
         52,
         [] {
             EXPECT_FALSE(session().ansi_enabled);
             EXPECT_FALSE(session().rip_enabled);
         }},
        {"security 32768", {{15, "32768"}}, 52, [] { EXPECT_EQ(session().security_level, 32767); }},
        {"security 65535", {{15, "65535"}}, 52, [] { EXPECT_EQ(session().security_level, 32767); }},
        {"security -1", {{15, "-1"}}, 52, [] { EXPECT_EQ(session().security_level, 32767); }},
        {"security 32767", {{15, "32767"}}, 52, [] { EXPECT_EQ(session().security_level, 32767); }},
        {"security far past 16 bits",
         {{15, "4294967396"}},
         52,
         [] { EXPECT_EQ(session().security_level, 32767); }},
        {"minutes saturate instead of wrapping",
         {{19, std::string(5000, '9')}, {4, "70000"}, {26, "99999999999"}},
         52,
         [] {
             EXPECT_EQ(session().entry_minutes, 32767);
             EXPECT_EQ(session().node, 32767);
             EXPECT_EQ(session().user_record_number, 2147483647);
         }},
        {"negative minutes stay negative, at the field's floor",
         {{19, "-" + std::string(30, '9')}},
         52,
         [] { EXPECT_EQ(session().entry_minutes, -32768); }},
        {"one-word name",
         {{10, "CHER"}},
         52,
         [] {
             EXPECT_EQ(session().first_name, "CHER");
             EXPECT_EQ(session().last_name, "");
         }},
        {"name words cut to their fields",
         {{10, std::string(31, 'A') + " B"}},
         52,
         [] {
             // The full name keeps 32 characters, here 31 letters and the blank, so the B is lost.
             // That leaves no second word for last_name, and the first word is cut again to its
             // own 29.
             EXPECT_EQ(session().caller_name, std::string(31, 'A') + " ");
             EXPECT_EQ(session().first_name, std::string(29, 'A'));
             EXPECT_EQ(session().last_name, "");
         }},
        {"long values cut to capacity",
         {{11, std::string(40, 'C')},
          {12, std::string(25, '1')},
          {14, std::string(30, 'P')},
          {17, "01/02/2026 extra"},
          {32, "07/04/1976"}},
         52,
         [] {
             EXPECT_EQ(session().city, std::string(30, 'C'));
             EXPECT_EQ(session().home_phone, std::string(19, '1'));
             EXPECT_EQ(session().data_phone,
                       "217-555-3434");  // the next line is still read in step
             EXPECT_EQ(session().password, std::string(20, 'P'));
             // Eleven characters are kept, so the blank after the year is among them.
             EXPECT_EQ(session().last_call_date, "01/02/2026 ");
             // A four-digit year is the date's own, not the first eight characters.
             EXPECT_EQ(session().birth_date, "07/04/76");
             // The text form shortens the year to two digits, while birth_date_full keeps the
             // century.
             EXPECT_EQ(session().birth_date_full.year, 1976);
             EXPECT_EQ(session().sysop_name, "JANE");
         }},
        {"35 lines",
         {},
         35,
         [] {
             EXPECT_EQ(session().sysop_name, "JANE");
             EXPECT_FALSE(session().record_locking);
             EXPECT_EQ(session().default_colour, 14);
         }},
        {"40 lines keep the default colour",
         {},
         40,
         [] {
             EXPECT_TRUE(session().record_locking);
             EXPECT_EQ(session().default_colour, 14);
         }},
        {"record locking N", {{40, "N"}}, 52, [] { EXPECT_FALSE(session().record_locking); }},
        {"short file keeps initial values",
         {},
         12,
         [] {
             EXPECT_EQ(session().home_phone, "217-555-1212");
             EXPECT_EQ(session().data_phone, "");
             EXPECT_EQ(session().security_level, 0);
             EXPECT_EQ(session().default_colour, 14);
         }},
    };
}

TEST_F(DropFileTest, ReadsEachLineAsTheTableSays) {
    for (const DropCase& c : drop_cases()) {
        SCOPED_TRACE(c.name);
        // Needed for each case, because lines missing from a short file leave their fields alone
        // and the values of the case before would show through.
        fresh_run();
        std::vector<std::string> lines = FULL_DROP_FILE;
        // Keys count from 1 as the file's lines do, so {15, ...} replaces index 14. This happens
        // before the cut, while all 52 entries exist.
        for (const auto& [number, text] : c.lines)
            lines[number - 1] = text;
        lines.resize(c.keep_lines);
        write_drop_file(lines);
        // An assertion rather than an expectation: without a drop file read, check would look at a
        // session nobody filled.
        ASSERT_EQ(read_drop_file(), 0);
        c.check();
    }
}

TEST_F(DropFileTest, ThreeWordNameKeepsTheThirdOnlyInTheFullName) {
    std::vector<std::string> lines = FULL_DROP_FILE;
    lines[9] = "MARY ANN SMITH";
    // Two blanks after BIG check that the sysop's name ends at the first one and that the
    // remainder does not spill into the next field.
    lines[34] = "BIG  BOSS MAN";
    write_drop_file(lines, "DOOR.SYS");
    ASSERT_EQ(read_drop_file(), 0);
    EXPECT_EQ(door_run().session.caller_name, "MARY ANN SMITH");
    EXPECT_EQ(door_run().session.first_name, "MARY");
    EXPECT_EQ(door_run().session.last_name, "ANN");
    EXPECT_EQ(door_run().session.sysop_name, "BIG");
    // The rest of line 35 is dropped, so line 36 onwards stay in step.
    EXPECT_TRUE(door_run().session.record_locking);
    EXPECT_EQ(door_run().session.default_colour, 7);
}

TEST_F(DropFileTest, LfLineEndsAndCtrlZReadAsDosText) {
    std::ofstream out(dir / "Door.Sys", std::ios::binary);
    for (std::size_t i = 0; i < 41; ++i)
        out << FULL_DROP_FILE[i] << "\n";
    // Written in two pieces because "\x1a0" in one literal would be read as a single, longer hex
    // escape.
    out << "\x1a"
        << "0\r\n";
    // The stream buffers its output, so it has to be closed before the door reads the file.
    out.close();
    ASSERT_EQ(read_drop_file(), 0);
    EXPECT_EQ(door_run().session.caller_name, "JOHN Q PUBLIC");
    EXPECT_EQ(door_run().session.default_colour, 7);
}

TEST_F(DropFileTest, TellsTheSysopWhatIsWrongByLine) {
    std::vector<std::string> lines = FULL_DROP_FILE;
    lines[18] = std::string(5000, '9');
    lines[20] = "lots";
    lines[1] = "\x01\x02";
    lines.resize(20);
    write_drop_file(lines);
    DropFileNotes notes;
    ASSERT_EQ(read_drop_file(notes), 0);
    EXPECT_EQ(notes.messages,
              (std::vector<std::string>{
                  "DOOR.SYS line 2: expected the connect speed (a number), got \"\\x01\\x02\"",
                  "DOOR.SYS line 19: the minutes left is out of range; taken as 32767",
                  "DOOR.SYS line 21: missing: the file ends before line 21 (31 lines are "
                  "required)"}));
}

TEST_F(DropFileTest, AWellFormedFileIsNotRemarkedOn) {
    write_drop_file(FULL_DROP_FILE);
    DropFileNotes notes;
    ASSERT_EQ(read_drop_file(notes), 0);
    EXPECT_TRUE(notes.messages.empty());
    std::vector<std::string> shorter = FULL_DROP_FILE;
    // More than the 31 required lines but fewer than 52: leaving out the optional ones is no
    // reason for a note.
    shorter.resize(35);
    write_drop_file(shorter);
    ASSERT_EQ(read_drop_file(notes), 0);
    EXPECT_TRUE(notes.messages.empty());
}

TEST_F(DropFileTest, OneRecordAppliesToAnySessionAndLeavesTheRunAlone) {
    // A file that ends at line 12: what it gives replaces, the rest is each
    // session's own; the DTE rate "N" is the connect speed the file gives.
    std::vector<std::string> lines = FULL_DROP_FILE;
    lines.resize(12);
    write_drop_file(lines);
    // A marker that would be overwritten if reading the record also applied it to the run.
    door_run().session.caller_name = "THE RUN'S OWN";
    DropFileNotes notes;
    const std::optional<DoorSys> record = read_door_sys(dir.string(), notes);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(door_run().session.caller_name, "THE RUN'S OWN");

    DoorSession a;
    a.security_level = 20;
    a.default_colour = 3;
    DoorSession b;
    b.security_level = 99;
    // The same record goes into two sessions with different starting values, so a field carried
    // over from one to the other would show in the checks below.
    apply_drop_file_record(drop_file_record_of(*record), a);
    apply_drop_file_record(drop_file_record_of(*record), b);
    for (const DoorSession* s : {&a, &b}) {
        EXPECT_EQ(s->caller_name, "JOHN Q PUBLIC");
        EXPECT_EQ(s->first_name, "JOHN");
        EXPECT_EQ(s->connect_speed, 2400);
        EXPECT_EQ(s->port_speed, 2400);
        EXPECT_EQ(s->com_port, 1);
    }
    EXPECT_EQ(a.security_level, 20);
    EXPECT_EQ(a.default_colour, 3);
    EXPECT_EQ(b.security_level, 99);
    EXPECT_EQ(b.default_colour, 14);
}

TEST_F(DropFileTest, MissingFileChangesNothing) {
    door_run().session.caller_name = "KEPT";
    // A return of 1 means no drop file was read; 0 is success, whatever notes were made.
    EXPECT_EQ(read_drop_file(), 1);
    EXPECT_EQ(door_run().session.caller_name, "KEPT");
}

TEST_F(DropFileTest, LocalDefaults) {
    load_local_defaults();
    EXPECT_TRUE(door_run().session.local_mode);
    EXPECT_EQ(door_run().session.caller_name, "LOCAL USER");
    EXPECT_EQ(door_run().session.first_name, "Local");
    EXPECT_EQ(door_run().session.last_name, "User");
    EXPECT_EQ(door_run().session.connect_speed, 38400);
    EXPECT_EQ(door_run().session.port_speed, 38400);
    EXPECT_EQ(door_run().session.password, "KLONDIKE");
    EXPECT_EQ(door_run().session.security_level, 32767);
    EXPECT_EQ(door_run().session.entry_minutes, 60);
    EXPECT_TRUE(door_run().session.ansi_enabled);
    EXPECT_FALSE(door_run().session.rip_enabled);
    EXPECT_EQ(door_run().session.page_length, 24);
    EXPECT_EQ(door_run().session.sysop_name, "SYSOP");
    EXPECT_TRUE(door_run().session.record_locking);
    // Local defaults set 15 themselves, unlike a short drop file, which leaves the initial 14.
    EXPECT_EQ(door_run().session.default_colour, 15);
}

// Reads one row, counted from 0, out of video memory as plain characters without their attributes,
// so a test can search it for text.
std::string screen_row(int row) {
    std::string text;
    for (int col = 0; col < SCREEN_COLS; ++col) {
        text.push_back(static_cast<char>(cell_char(video_load(row, col))));
    }
    return text;
}

// The local-mode question: the sysop's console stream carries it; the key
// comes from the sysop's keyboard.
class LocalQuestionTest : public DropFileTest {
protected:
    void SetUp() override {
        DropFileTest::SetUp();
        door_run().settings.line.clear();
        set_console_settings("", door_run().settings.console);
        choose_console_stream(LINE_DECIDES);  // standard error, as with the caller on stdio
    }
    // Runs the opening with standard error captured and returns the exit status, or NO_EXIT when
    // open_door came back because the door is open. Keys and options must be set before the call,
    // as nothing can be typed while it runs.
    int open_with_question(std::string& printed) {
        ::testing::internal::CaptureStderr();
        int status = testing::run_to_exit([] { open_door(); });
        printed = ::testing::internal::GetCapturedStderr();
        return status;
    }
};

TEST_F(LocalQuestionTest, YesOpensInLocalMode) {
    attach_keyboard();
    keyboard.type("Y");
    std::string printed;
    EXPECT_EQ(open_with_question(printed), testing::NO_EXIT);
    // The sysop's note names the files as Linux paths; the question keeps
    // its DOS spelling.
    std::string expected = "QUILL: no drop file: neither " + dir.string() +
                           "/DOOR.SYS nor another the door reads is there\n\n\nCould Not Read " +
                           dir.string() + "\\DOOR.SYS\nOpen door in local mode? Y\n\n";
    // Compared whole, so the echo of the typed Y and the blank lines around the question are fixed
    // as well.
    EXPECT_EQ(printed, expected);
    EXPECT_FALSE(door_run().options.force_local);  // the command line's options stay as given
    EXPECT_TRUE(door_run().session.local_mode);
    EXPECT_EQ(door_run().session.caller_name, "LOCAL USER");
    // The door is open: the status line shows the local defaults.
    EXPECT_NE(screen_row(23).find("(Local)"), std::string::npos);
    EXPECT_NE(screen_row(23).find("LOCAL USER"), std::string::npos);
}

TEST_F(LocalQuestionTest, TheNoteNamesTheDirectoryAsItIsOnDisk) {
    // Line 1 written the DOS way, in other case than the directory on disk.
    fs::create_directories(dir / "Node1");
    // The path mixes a Linux directory with a DOS separator and upper case. The note must resolve
    // it to Node1, while the question repeats it as it was set.
    door_run().session.bbs_directory = dir.string() + "\\NODE1";
    attach_keyboard();
    keyboard.type("n");
    std::string printed;
    EXPECT_EQ(open_with_question(printed), 1);
    const std::string real = (dir / "Node1").string();
    EXPECT_NE(printed.find("QUILL: no drop file: neither " + real +
                           "/DOOR.SYS nor another the door reads is there\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Could Not Read " + dir.string() + "\\NODE1\\DOOR.SYS\n"),
              std::string::npos)
        << printed;
}

TEST_F(LocalQuestionTest, LowerCaseNoEndsAtOnce) {
    attach_keyboard();
    keyboard.type("n");
    std::string printed;
    int64_t before = clock_.wall_time();
    EXPECT_EQ(open_with_question(printed), 1);
    // The test clock has not moved, so the door ended without a pause after the answer.
    EXPECT_EQ(clock_.wall_time(), before);
    EXPECT_NE(printed.find("Open door in local mode? n\n\n"), std::string::npos);
    EXPECT_EQ(printed.find("Keyboard timeout"), std::string::npos);
}

TEST_F(LocalQuestionTest, NoKeyTimesOutAfter540Ticks) {
    attach_keyboard();
    std::string printed;
    int64_t before = clock_.monotonic_ms();
    const int waits = idle.waits;
    EXPECT_EQ(open_with_question(printed), 1);
    EXPECT_NE(printed.find("Open door in local mode? Keyboard timeout, exiting.\n\n"),
              std::string::npos);
    // 540 ticks at 18.2 a second: about 29.7 seconds of (test) waiting,
    // slept in one go rather than tick by tick.
    int64_t waited = clock_.monotonic_ms() - before;
    EXPECT_GE(waited, 29'000);
    EXPECT_LE(waited, 30'500);
    // The counter keeps running across waits, hence the difference: one wait covers the whole
    // timeout.
    EXPECT_EQ(idle.waits - waits, 1);
}

TEST_F(LocalQuestionTest, NoSysopKeyboardEndsWithoutWaiting) {
    // The caller on standard input and output: nobody can answer, and the
    // caller's own bytes are no answer.
    caller_sends("Y");
    std::string printed;
    int64_t before = clock_.monotonic_ms();
    EXPECT_EQ(open_with_question(printed), 1);
    EXPECT_EQ(clock_.monotonic_ms(), before);
    // Nobody is asked, and the sysop hears why and what to do instead.
    EXPECT_EQ(printed.find("Open door in local mode?"), std::string::npos);
    EXPECT_EQ(printed.find("Keyboard timeout"), std::string::npos);
    EXPECT_NE(printed.find("no sysop terminal to ask"), std::string::npos);
    EXPECT_NE(printed.find("/L"), std::string::npos);
    // The caller sees neither the question nor the note, which are for the sysop.
    EXPECT_EQ(caller_received(), "");
}

TEST_F(LocalQuestionTest, LocalSwitchReadsNoDropFile) {
    write_drop_file(FULL_DROP_FILE);
    door_run().options.force_local = true;
    attach_keyboard();
    std::string printed;
    EXPECT_EQ(open_with_question(printed), testing::NO_EXIT);
    // With the switch given there is nothing to ask and nothing to report, even though a complete
    // drop file lies in the directory.
    EXPECT_EQ(printed, "");
    EXPECT_EQ(door_run().session.caller_name, "LOCAL USER");
    EXPECT_EQ(door_run().time_watch.door_start_time, watch_seconds());
    EXPECT_STREQ(door_run().sysop.entry_clock, "10:30");
    EXPECT_TRUE(door_run().sysop.status_main_shown);
}

// F5 after the opening: the shell is offered in local mode only when the
// sysop asked for it. A drop file's local mode (COM0:, no port on line 1)
// may have the caller on the keyboard, relayed by the BBS on a pty, as
// standard input is here.
struct ShellKeyCase {
    const char* name;
    const char* file_name;  // nullptr: no drop file
    std::vector<std::string> lines;
    bool local_switch;   // /L on the command line
    // Empty where no question is expected, since the test requires the opening to use up every
    // typed key.
    const char* answer;  // typed at the local-mode question
    // What F5 should do: true where the sysop chose local mode, by /L or by answering Y, and false
    // where the drop file alone led to it.
    bool shell;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShellKeyCase; otherwise a failure would print the struct's raw bytes.
void PrintTo(const ShellKeyCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::string> door_sys_with_line_1(const char* line_1) {
    std::vector<std::string> lines = FULL_DROP_FILE;
    lines[0] = line_1;
    return lines;
}

class ShellKeyTest : public LocalQuestionTest, public ::testing::WithParamInterface<ShellKeyCase> {
protected:
    void SetUp() override {
        LocalQuestionTest::SetUp();
        // O_NOCTTY, here and on the slave, keeps the pty from becoming the test process's
        // controlling terminal.
        pty_master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(pty_master, 0);
        ASSERT_EQ(grantpt(pty_master), 0);
        // The slave can be opened only after grantpt and unlockpt have succeeded on the master.
        ASSERT_EQ(unlockpt(pty_master), 0);
        int slave = open(ptsname(pty_master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        // Standard input belongs to the whole process, so the original is kept for TearDown to put
        // back for later tests.
        saved_stdin = dup(STDIN_FILENO);
        dup2(slave, STDIN_FILENO);
        // Descriptor 0 now refers to the slave as well, so this one is no longer needed and would
        // leak.
        close(slave);
    }
    void TearDown() override {
        // TearDown runs even when an assertion stopped SetUp halfway. The -1 values mark what was
        // never opened, so only what exists is restored or closed.
        if (saved_stdin >= 0) {
            dup2(saved_stdin, STDIN_FILENO);
            close(saved_stdin);
        }
        if (pty_master >= 0) close(pty_master);
        LocalQuestionTest::TearDown();
    }
    int pty_master = -1;
    int saved_stdin = -1;
};

TEST_P(ShellKeyTest, F5AndTheTimeKeysActOnlyInTheLocalModeTheSysopAskedFor) {
    const ShellKeyCase& c = GetParam();
    if (c.file_name != nullptr) write_drop_file(c.lines, c.file_name);
    door_run().options.force_local = c.local_switch;
    attach_keyboard();
    keyboard.type(c.answer);
    std::string printed;
    ASSERT_EQ(open_with_question(printed), testing::NO_EXIT) << printed;
    ASSERT_TRUE(door_run().session.local_mode);
    // The typed answer went to the question. A key left over here would mean that the question was
    // not asked.
    ASSERT_TRUE(keyboard.keys.empty());

    // Put in as a key code, because F5 has no character that could be typed.
    keyboard.keys = {PCKEY_F5};
    uint16_t key = get_key();
    EXPECT_TRUE(keyboard.keys.empty());  // the key was read either way
    bool back = false;
    // The text may stand on any row, so the whole screen is searched.
    for (int row = 0; row < SCREEN_ROWS; ++row)
        back = back || screen_row(row).find("I'm Back!") != std::string::npos;
    if (c.shell) {
        EXPECT_EQ(key, KEY_REDRAW);
        EXPECT_TRUE(back);
    } else {
        EXPECT_EQ(key, KEY_NONE);
        EXPECT_FALSE(back);
        EXPECT_EQ(caller_received(), "");
    }
    // The caller's time is the sysop's to change, like the shell.
    keyboard.keys = {PCKEY_UP};
    // The returned key does not matter here; the effect to look for is the change in
    // time_adjustment.
    get_key();
    EXPECT_EQ(door_run().time_watch.time_adjustment, c.shell ? 5 : 0);
}

// The first and third cases use the same COM0: file and differ in the /L switch, which shows that
// the sysop's request, not local mode itself, opens the shell. The names become part of the test
// names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Openings, ShellKeyTest,
    ::testing::Values(
        ShellKeyCase{"LocalSwitch", "DOOR.SYS", door_sys_with_line_1("COM0:"), true, "", true},
        ShellKeyCase{"YesAtTheQuestion", nullptr, {}, false, "Y", true},
        ShellKeyCase{"Com0InDoorSys", "DOOR.SYS", door_sys_with_line_1("COM0:"), false, "", false},
        ShellKeyCase{"NoPortInDoorSys", "DOOR.SYS", door_sys_with_line_1("LOCAL"), false, "",
                     false}),
    [](const ::testing::TestParamInfo<ShellKeyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quill
