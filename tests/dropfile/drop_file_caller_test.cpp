// What a drop file must say for a run to go on, and what the sysop gives
// over it: the caller's name, dates in the forms BBSes write, DayDream's
// short DOOR.SYS and its zero minutes, the node's own DORINFO file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "door/drop_file_session.h"
#include "dropfile/drop_dates.h"
#include "dropfile/drop_file_search.h"
#include "model/door_session.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

std::string crlf(const Lines& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// DOOR.SYS as DayDream writes it: 31 lines, and 0 minutes (lines 18 and 19)
// on a caller's first call of the day.
Lines daydream_door_sys(int node = 1, int minutes = 0) {
    return {"COM1:",
            "38400",
            "8",
            std::to_string(node),
            "38400",
            "Y",
            "Y",
            "Y",
            "Y",
            "MARY SMITH",
            "SPRINGFIELD",
            "555-0100",
            "555-0100",
            "<encrypted>",
            "50",
            "12",
            "04/30/26",
            std::to_string(minutes * 60),
            std::to_string(minutes),
            "GR",
            "24",
            "N",
            "1,2,3,4,6,7",
            "1",
            "01/01/99",
            "31",
            "X",
            "3",
            "9",
            "0",
            "9999"};
}

// Envy's DOOR.SYS, 52 lines, with lines 23 to 25, 27, 33 and 34 empty and
// the birth date with its four-digit year.
Lines envy_door_sys(const std::string& birth = "01-01-1971") {
    Lines l = daydream_door_sys(1, 60);
    l.resize(52, "0");
    for (int n : {23, 24, 25, 27, 33, 34})
        l[static_cast<std::size_t>(n - 1)] = "";
    l[31] = birth;
    l[34] = "JANE DOE";
    return l;
}

// DORINFOx.DEF as DayDream writes it for node's caller.
Lines daydream_dorinfo(const std::string& first, const std::string& last) {
    return {"Harbourlight BBS",
            "JANE",
            "DOE",
            "COM1",
            "38400 BAUD,8,N,1",
            " 0",
            first,
            last,
            "SPRINGFIELD",
            "1",
            "50",
            "45",
            "-1"};
}

// Gives each test an empty BBS directory of its own and a session whose bbs_directory points
// there. A test writes files with write(), searches with read() and applies the result to a copy
// of config, so config stays the same from case to case.
class DropFileDir : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name is part of the path, so two tests of this fixture running at once do
        // not delete each other's files.
        root = fs::path(::testing::TempDir()) /
               ("quill_drop_caller_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, which the search could otherwise
        // find.
        fs::remove_all(root);
        fs::create_directories(root);
        config.bbs_directory = root.string();
    }
    void TearDown() override { fs::remove_all(root); }

    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps CR LF, NUL and control bytes as given. The stream is a temporary that
        // closes at the end of the statement, so the text is on disk before read() looks for it.
        std::ofstream(root / name, std::ios::binary) << text;
    }
    // Empties the directory but keeps it. Tests whose cases use different file names need this
    // between cases, or a file from an earlier case could win the search.
    void clear() {
        for (const auto& entry : fs::directory_iterator(root))
            fs::remove_all(entry.path());
    }
    // The default search names no node, no minutes and no BBSDEV.DRP, so what is found depends on
    // the directory alone.
    DropFileReading read(const DropFileSearch& search = DropFileSearch{}) {
        return read_drop_files(config, search);
    }
    // Looks for want anywhere in a note, so a case may give just the start of a long message.
    static bool noted(const DropFileReading& r, const std::string& want) {
        for (const std::string& m : r.notes.messages)
            if (m.find(want) != std::string::npos) return true;
        return false;
    }

    fs::path root;
    DoorSession config;
};

TEST_F(DropFileDir, AFileThatNamesNoCallerIsRefusedByTheLineOfTheName) {
    const std::string nuls(4000, '\0');
    const Lines blank_names = daydream_dorinfo("   ", "");
    // The rows cover three ways to name nobody: the file ends too early, the name is blank, or it
    // has no printable character. Two rows show how little is enough: a last name alone in
    // DORINFO1.DEF, and a handle alone in CHAIN.TXT.
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        std::string note;  // empty: taken, not refused
    } cases[] = {
        {"an empty DORINFO1.DEF", "DORINFO1.DEF", "",
         "DORINFO1.DEF line 7: refused: the file ends after line 0, before the caller's name"},
        {"a DORINFO1.DEF that ends before the name", "DORINFO1.DEF",
         crlf({"Harbourlight BBS", "JANE", "DOE", "COM1", "38400 BAUD,8,N,1", " 0"}),
         "DORINFO1.DEF line 7: refused: the file ends after line 6, before the caller's name"},
        {"a DORINFO1.DEF of NUL bytes", "DORINFO1.DEF", nuls,
         "DORINFO1.DEF line 7: refused: the file ends after line 1, before the caller's name"},
        {"a DORINFO1.DEF whose name lines are blank", "DORINFO1.DEF", crlf(blank_names),
         "DORINFO1.DEF line 7: refused: the caller's name is empty"},
        {"a DORINFO1.DEF whose name is control bytes", "dorinfo1.def",
         crlf(daydream_dorinfo(std::string("\0\x01\x1b", 3), "\x7f")),
         "DORINFO1.DEF line 7: refused: the caller's name has no printable character, got "
         "\"\\x00\\x01\\x1b\\x7f\""},
        {"a DORINFO1.DEF with a one-word name", "DORINFO1.DEF", crlf(daydream_dorinfo("", "MARY")),
         ""},
        {"an empty CHAIN.TXT", "CHAIN.TXT", "",
         "CHAIN.TXT line 2: refused: the file ends after line 0, before the caller's name"},
        {"a CHAIN.TXT of 4000 NUL bytes", "CHAIN.TXT", nuls,
         "CHAIN.TXT line 2: refused: the file ends after line 1, before the caller's name"},
        {"a CHAIN.TXT with only the user number", "chain.txt", crlf({"31"}),
         "CHAIN.TXT line 2: refused: the file ends after line 1, before the caller's name"},
        {"a CHAIN.TXT whose handle and name are blank", "CHAIN.TXT",
         crlf({"31", "", " \t", "", "33", "F", "0", "05/01/26", "80", "25", "90", "0", "0", "1",
               "1", "1800"}),
         "CHAIN.TXT line 2: refused: the caller's name is empty"},
        {"a CHAIN.TXT with a handle only", "CHAIN.TXT",
         crlf({"31", "MAS", "", "", "33", "F", "0", "05/01/26", "80", "25", "90", "0", "0", "1",
               "1", "1800"}),
         ""},
        {"an empty DOOR.SYS", "DOOR.SYS", "",
         "DOOR.SYS line 10: refused: the file ends after line 0, before the caller's name"},
        {"an empty DOOR32.SYS", "DOOR32.SYS", "",
         "DOOR32.SYS line 6: refused: the file ends after line 0, before the caller's name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        write(c.file, c.text);
        const DropFileReading r = read();
        // A refused file still reports its kind; none is for finding no file.
        EXPECT_NE(r.kind, DropFileKind::none);
        const bool refused = !c.note.empty();
        EXPECT_EQ(r.refused, refused);
        DoorSession s = config;
        // A mark that shows whether apply_drop_file wrote to the session: after a refusal it must
        // still be there.
        s.caller_name = "KEPT";
        // The return value tells whether the session was filled, so it is false exactly for the
        // refused rows.
        EXPECT_EQ(apply_drop_file(r, s), !refused);
        if (refused) {
            EXPECT_TRUE(noted(r, c.note)) << ::testing::PrintToString(r.notes.messages);
            // The refusal is the last note, marked as one for `quill --check`.
            ASSERT_EQ(r.notes.at.size(), r.notes.messages.size());
            EXPECT_EQ(r.notes.at.back().kind, DropNoteKind::refusal);
            // Compared whole, unlike the search above, so the refusal must have exactly this text
            // and stand last.
            EXPECT_EQ(r.notes.messages.back(), c.note);
            EXPECT_EQ(s.caller_name, "KEPT");
        } else {
            // The first word of caller_name must be the first name, or the last name when there is
            // no first. For "MARY" alone find gives npos and substr then returns the whole name.
            EXPECT_EQ(s.first_name.empty() ? s.last_name.view() : s.first_name.view(),
                      s.caller_name.view().substr(0, s.caller_name.view().find(' ')));
            EXPECT_FALSE(noted(r, "refused")) << ::testing::PrintToString(r.notes.messages);
        }
    }
}

TEST(DropDates, EveryFormTheBbsesWriteAndNothingElse) {
    // A date needs the same separator twice, a month from 1 to 12, a day from 1 to 31 and a year
    // of two or four digits. Spaces around it and one-digit months and days are accepted, other
    // text after it is not. The year stays as written, so "76" is 76 and not 1976, and four tells
    // the two forms apart.
    struct Case {
        const char* text;
        bool date;
        int month, day, year;
        bool four;
    } cases[] = {
        {"07/04/76", true, 7, 4, 76, false},         {"07-04-76", true, 7, 4, 76, false},
        {"01/01/1971", true, 1, 1, 1971, true},      {"01-01-1971", true, 1, 1, 1971, true},
        {" 12/31/2001 ", true, 12, 31, 2001, true},  {"1/2/03", true, 1, 2, 3, false},
        {"07/04-76", false, 0, 0, 0, false},         {"07/04/197", false, 0, 0, 0, false},
        {"07/04/19711", false, 0, 0, 0, false},      {"13/01/71", false, 0, 0, 0, false},
        {"00/00/00", false, 0, 0, 0, false},         {"01/32/71", false, 0, 0, 0, false},
        {"  /  /  ", false, 0, 0, 0, false},         {"", false, 0, 0, 0, false},
        {"01/01/1971 extra", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<DropDate> d = read_drop_date(c.text);
        ASSERT_EQ(d.has_value(), c.date);
        // The rows that are no date end here: there is no value to look into, and their zeros are
        // only fillers.
        if (!d) continue;
        EXPECT_EQ(d->month, c.month);
        EXPECT_EQ(d->day, c.day);
        EXPECT_EQ(d->year, c.year);
        EXPECT_EQ(d->four_digit_year, c.four);
    }
}

TEST_F(DropFileDir, TheBirthDateKeepsItsFourDigitYear) {
    struct Case {
        const char* line_32;
        const char* text;
        int full_year;  // 0: no whole date, the table reads the text
    } cases[] = {
        {"01-01-1971", "01/01/71", 1971},  // Envy and ViSiON/3
        {"01/01/1971", "01/01/71", 1971}, {"12-31-1899", "12/31/99", 1899},
        {"07-04-76", "07/04/76", 0},      {"07/04/76", "07/04/76", 0},
        {"  /  /  ", "  /  /  ", 0},  // no date: kept as the file has it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line_32);
        // Each round overwrites the same DOOR.SYS, so the directory needs no clearing.
        write("DOOR.SYS", crlf(envy_door_sys(c.line_32)));
        const DropFileReading r = read();
        DoorSession s = config;
        ASSERT_TRUE(apply_drop_file(r, s));
        // The text is always month/day/two-digit year when the line is a date, whatever separator
        // and year length the file used. The century survives only in birth_date_full:
        // "12-31-1899" becomes "12/31/99" with the year 1899.
        EXPECT_EQ(s.birth_date, c.text);
        EXPECT_EQ(s.birth_date_full.year, c.full_year);
        // Besides choosing the rows with a whole date, this keeps std::stoi away from the blank
        // date, on which it would throw.
        if (c.full_year != 0) {
            // std::stoi stops at the first slash, so "12/31/99" gives the month 12.
            EXPECT_EQ(s.birth_date_full.month, std::stoi(c.text));
        }
    }
}

TEST_F(DropFileDir, DayDreamsDoorSysOf31LinesIsWhole) {
    write("DOOR.SYS", crlf(daydream_door_sys(1, 45)));
    const DropFileReading whole = read();
    EXPECT_TRUE(whole.notes.messages.empty()) << ::testing::PrintToString(whole.notes.messages);
    DoorSession s = config;
    ASSERT_TRUE(apply_drop_file(whole, s));
    EXPECT_EQ(s.caller_name, "MARY SMITH");
    EXPECT_EQ(s.user_record_number, 31);
    EXPECT_EQ(s.entry_minutes, 45);
    EXPECT_EQ(s.birth_date, "");  // lines 32 and after keep their defaults
    // The colour a DOOR.SYS without that line leaves is 14; a DOOR32.SYS caller gets 15 instead.
    EXPECT_EQ(s.default_colour, 14);

    // A line missing before 31 is still told.
    Lines shorter = daydream_door_sys(1, 45);
    shorter.resize(30);
    write("DOOR.SYS", crlf(shorter));
    const DropFileReading short_file = read();
    // The whole list is compared: one note for the short file and nothing else.
    EXPECT_EQ(short_file.notes.messages,
              std::vector<std::string>{
                  "DOOR.SYS line 31: missing: the file ends before line 31 (31 lines are "
                  "required)"});
}

TEST_F(DropFileDir, ZeroMinutesAreToldUnlessTheSysopGivesTheTime) {
    struct Case {
        const char* name;
        const char* file;
        std::string text;
        int16_t setting;
        int16_t minutes;
        std::string note;  // empty: none
    } cases[] = {
        {"DayDream's first call of the day", "DOOR.SYS", crlf(daydream_door_sys(1, 0)), 0, 0,
         "DOOR.SYS line 19: the caller's time is 0 minutes: every caller would be told \"Your "
         "Time Has Expired!\" at once"},
        {"a time below zero", "DOOR.SYS", crlf(daydream_door_sys(1, -3)), 0, -3,
         "DOOR.SYS line 19: the caller's time is -3 minutes"},
        {"QUILL_MINUTES gives the time", "DOOR.SYS", crlf(daydream_door_sys(1, 0)), 30, 30, ""},
        {"QUILL_MINUTES over a usable time", "DOOR.SYS", crlf(daydream_door_sys(1, 45)), 30, 30,
         ""},
        {"DORINFO1.DEF with 0 minutes", "DORINFO1.DEF", crlf([] {
             Lines l = daydream_dorinfo("MARY", "SMITH");
             l[11] = "0";
             return l;
         }()),
         0, 0, "DORINFO1.DEF line 12: the caller's time is 0 minutes"},
        {"DOOR32.SYS with 0 minutes", "DOOR32.SYS",
         crlf({"0", "0", "38400", "Harbourlight BBS", "31", "MARY SMITH", "MAS", "50", "0", "1",
               "1"}),
         0, 0, "DOOR32.SYS line 9: the caller's time is 0 minutes"},
        {"CHAIN.TXT with 30 seconds", "CHAIN.TXT",
         crlf({"31", "MAS", "MARY SMITH", "", "33", "F", "0", "05/01/26", "80", "25", "90", "0",
               "0", "1", "1", "30"}),
         0, 0, "CHAIN.TXT line 16: the caller's time is 0 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows use four different files, and a DOOR.SYS left behind would be found before the
        // others.
        clear();
        write(c.file, c.text);
        DropFileSearch search;
        search.minutes = c.setting;
        DropFileReading r = read(search);
        DoorSession s = config;
        // The file goes in first and the sysop's settings after it, because the settings replace
        // what the file gave.
        ASSERT_TRUE(apply_drop_file(r, s));
        // Saved here because the next call may overwrite entry_minutes. With 0 in the file and a
        // setting of 30 the session goes from 0 to 30, while r.file_minutes must still say 0.
        const int16_t file_minutes = s.entry_minutes;
        apply_sysop_settings(search, r, s);
        EXPECT_EQ(s.entry_minutes, c.minutes);
        // Replaced is true for any setting above 0, even over a usable 45 minutes.
        EXPECT_EQ(r.minutes_replaced, c.setting > 0);
        if (c.setting > 0) {
            EXPECT_EQ(r.file_minutes, file_minutes);
        }
        if (c.note.empty()) {
            // A time given by the sysop also silences the note about the file's 0 minutes.
            EXPECT_TRUE(r.notes.messages.empty()) << ::testing::PrintToString(r.notes.messages);
        } else {
            EXPECT_TRUE(noted(r, c.note)) << ::testing::PrintToString(r.notes.messages);
        }
    }
}

TEST_F(DropFileDir, TheNodesOwnDorinfoBeforeDorinfo1) {
    // DayDream leaves every node's file in place: node 1's is another caller.
    write("dorinfo1.def", crlf(daydream_dorinfo("NODE", "ONE")));
    // The names are in mixed case on purpose of the lookup: a lower-case dorinfo2.def and an
    // upper-case DORINFO12.DEF must both be found.
    write("dorinfo2.def", crlf(daydream_dorinfo("NODE", "TWO")));
    write("DORINFO12.DEF", crlf(daydream_dorinfo("NODE", "TWELVE")));
    // Node 12 must get DORINFO12.DEF and not the file of node 1 or 2. Node 0 means no node was
    // given, which leads to DORINFO1.DEF.
    struct Case {
        int16_t node;
        const char* caller;
        int16_t session_node;
    } cases[] = {{2, "NODE TWO", 2},
                 {12, "NODE TWELVE", 12},
                 {1, "NODE ONE", 1},
                 {0, "NODE ONE", 0},
                 {3, "NODE ONE", 3}};  // no DORINFO3.DEF: DORINFO1.DEF
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        DropFileSearch search;
        search.node = c.node;
        DropFileReading r = read(search);
        ASSERT_EQ(r.kind, DropFileKind::dorinfo);
        DoorSession s = config;
        ASSERT_TRUE(apply_drop_file(r, s));
        // Without this call the session would lack the given node, since the file has no line for
        // it.
        apply_sysop_settings(search, r, s);
        EXPECT_EQ(s.caller_name, c.caller);
        EXPECT_EQ(s.node, c.session_node);  // DORINFO gives none: the node given names it
        // Falling back to DORINFO1.DEF, as node 3 does, is not told either.
        EXPECT_TRUE(r.notes.messages.empty()) << ::testing::PrintToString(r.notes.messages);
    }
}

TEST_F(DropFileDir, ANodeTheFileContradictsIsTold) {
    write("DOOR.SYS", crlf(daydream_door_sys(1, 45)));
    DropFileSearch search;
    search.node = 2;
    DropFileReading r = read(search);
    DoorSession s = config;
    ASSERT_TRUE(apply_drop_file(r, s));
    apply_sysop_settings(search, r, s);
    // The file's node stays and the given one is only noted, the reverse of the minutes, where the
    // sysop's value wins.
    EXPECT_EQ(s.node, 1);
    EXPECT_TRUE(noted(r, "DOOR.SYS: gives node 1, but the door was given node 2"))
        << ::testing::PrintToString(r.notes.messages);
}

TEST(DropFileSettings, NodeAndMinutesFromTheEnvironment) {
    // A null pointer and "" both end up as an empty setting, which means not given and is no
    // problem. Anything else must be a whole number in range: "30m" is refused although it starts
    // with digits, and 0 is out of range for both settings.
    struct Case {
        const char* node;
        const char* minutes;
        int16_t search_node, search_minutes;
        const char* problem;  // "" for none
    } cases[] = {
        {nullptr, nullptr, 0, 0, ""},
        {"", "", 0, 0, ""},
        {"2", "30", 2, 30, ""},
        {"32767", "1", 32767, 1, ""},
        {nullptr, "1440", 0, 1440, ""},
        {nullptr, "0", 0, 0, "QUILL_MINUTES=0: expected the caller's minutes, from 1 to 1440"},
        {nullptr, "1441", 0, 0, "QUILL_MINUTES=1441: expected"},
        {nullptr, "-5", 0, 0, "QUILL_MINUTES=-5: expected"},
        {nullptr, "30m", 0, 0, "QUILL_MINUTES=30m: expected"},
        {"0", nullptr, 0, 0, "QUILL_NODE=0: expected a node number from 1 to 32767"},
        {"two", nullptr, 0, 0, "QUILL_NODE=two: expected"},
        {"40000", nullptr, 0, 0, "QUILL_NODE=40000: expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node ? c.node : "-") + " " + (c.minutes ? c.minutes : "-"));
        RunSettings env;
        env.node = c.node != nullptr ? c.node : "";
        env.minutes = c.minutes != nullptr ? c.minutes : "";
        // Asked separately from the search below: this call only puts the problem into words.
        const std::string problem = drop_file_settings_problem(env);
        if (c.problem[0] == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            // rfind with position 0 matches only at the start, so this checks that the problem
            // begins with the expected text, which may be shortened.
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        }
        // A value with a problem counts as not given, so the search still gets 0 rather than a
        // clipped or partly read number: "40000" does not become 32767.
        const DropFileSearch search = drop_file_search_from_environment(env, 0);
        EXPECT_EQ(search.node, c.search_node);
        EXPECT_EQ(search.minutes, c.search_minutes);
    }
    // The command line's node wins over QUILL_NODE.
    RunSettings env;
    env.node = "5";
    EXPECT_EQ(drop_file_search_from_environment(env, 0, 3).node, 3);
    // A command-line node of 0 means none was given, so QUILL_NODE's 5 is used.
    EXPECT_EQ(drop_file_search_from_environment(env, 0, 0).node, 5);
    // BBSDEV_DRP names the file; QUILL_LINE says the line is the sysop's.
    env.bbsdev_drp = "/bbs/node5/BBSDEV.DRP";
    env.line = "fd:3";
    const DropFileSearch named = drop_file_search_from_environment(env, 0);
    ASSERT_NE(named.bbsdev_path, nullptr);
    EXPECT_STREQ(named.bbsdev_path, "/bbs/node5/BBSDEV.DRP");
    EXPECT_TRUE(named.line_named);
    // With nothing set the path is a null pointer, not an empty string.
    EXPECT_EQ(drop_file_search_from_environment(RunSettings{}, 0).bbsdev_path, nullptr);
}

}  // namespace
}  // namespace quill
