/*
 * Checks what the output calls send to the caller and show on the local screen in each output
 * mode, then the tick wait and the small text helpers. The main test is a table run once per mode:
 * enter sets up a session and a clean console, the case's act writes, and the bytes received, the
 * line count and the screen are compared. Console and door state are shared by all cases, so each
 * pass resets them first. The text helper tests need no door session and call their functions
 * directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "drivers/driver_state.h"
#include "drivers/local_console.h"
#include "host/os/idle.h"
#include "host/os/tick_wait.h"
#include "model/ascii_case.h"
#include "model/door_session.h"
#include "pc/video_bios.h"
#include "support/bound_part.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

// RIP differs from ANSI in the session flag alone; the table expects the same bytes for both.
enum class Mode { LOCAL, ASCII, ANSI, RIP };

const char* mode_name(Mode m) {
    switch (m) {
        case Mode::LOCAL:
            return "local";
        case Mode::ASCII:
            return "ascii";
        case Mode::ANSI:
            return "ansi";
        case Mode::RIP:
            return "rip";
    }
    // Reached for no listed mode; it keeps the function from ending without a value.
    return "";
}

// The console's window row as text, trailing blanks cut.
std::string shown(int row) {
    std::string s;
    for (int col = 0; col < SCREEN_COLS; ++col)
        s += static_cast<char>(cell_char(video_load(row, col)));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // erased and the result is empty.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

uint8_t attr_at(int row, int col) {
    return cell_attr(video_load(row, col));
}

class TerminalOutputTest : public testing::DoorFixture {
protected:
    void enter(Mode m) {
        if (m == Mode::LOCAL)
            local_session();
        else
            remote_session(m != Mode::ASCII, m == Mode::RIP);
        // Comes after the session helper, so that no local keyboard is in place while the cases
        // run and line ends have no sysop keys to serve.
        set_local_keyboard(nullptr);
        driver_state().console.attribute = 0x07;
        driver_state().console.cursor_row = 0;
        driver_state().console.cursor_col = 0;
        door_run().input.line_count = 0;
        // Done last, to drop whatever setting up the session sent.
        clear_received();
    }
    std::string received() {
        // Runs the hooks before reading, so output that still waits for a flush is part of the
        // comparison.
        run_flush_hooks();
        return caller_received();
    }
};

struct Case {
    const char* name;
    std::function<void()> act;
    // What the caller receives: local, ASCII, ANSI (RIP receives what ANSI does).
    std::string local_gets, ascii_gets, ansi_gets;
    int lines;  // end_of_line runs (the same in every mode unless noted by the check)
    // May be null, as in the new_lines cases of 0 and 1, where the bytes and the line count say
    // enough.
    std::function<void(Mode)> check;
};

TEST_F(TerminalOutputTest, WhatEachModeSendsAndShows) {
    const std::vector<Case> cases = {
        {"an empty string shows and sends nothing", [] { put_text(""); }, "", "", "", 0,
         [](Mode) {
             EXPECT_EQ(shown(0), "");
             EXPECT_EQ(driver_state().console.cursor_col, 0);
         }},
        {"SGR, two letters and a line break", [] { put_text("\x1b[31mHi\r\n"); }, "", "Hi\r\n",
         "\x1b[31mHi\r\n", 0,
         [](Mode m) {
             // The colour sequence leaves no characters on the screen. SGR 31 shows as attribute
             // 0x04, because the PC numbers red 4 where ANSI numbers it 1.
             EXPECT_EQ(shown(0), "Hi");
             // Colours show locally exactly when the caller sees them.
             EXPECT_EQ(attr_at(0, 0), m == Mode::ASCII ? 0x07 : 0x04);
             // The line break moves the cursor, yet the case expects a count of 0: put_text counts
             // no lines, unlike put_char with a LF.
             EXPECT_EQ(driver_state().console.cursor_row, 1);
         }},
        {"TAB and form feed reach only ANSI callers",
         [] {
             // The literal is split because a hex escape takes in all hex digits that follow:
             // "\x0cC" would be read as one escape, not as a form feed and a C.
             put_text(
                 "A\tB\x0c"
                 "C");
         },
         "", "ABC",
         "A\tB\x0c"
         "C",
         0,
         [](Mode) {
             // The form feed clears the local window and homes the cursor in every mode, even
             // where the caller's copy has it filtered out. Only the C written after it is left,
             // at column 0.
             EXPECT_EQ(shown(0), "C");
             EXPECT_EQ(driver_state().console.cursor_col, 1);
         }},
        {"PC characters pass as they are", [] { put_text("\xb3\xc4\xdb"); }, "", "\xb3\xc4\xdb",
         "\xb3\xc4\xdb", 0, [](Mode) { EXPECT_EQ(shown(0), "\xb3\xc4\xdb"); }},
        {"put_char of a LF inside an unfinished sequence",
         [] {
             put_char(0x1b);
             put_char('[');
             put_char('\n');
         },
         "", "", std::string("\x1b[\n"), 1,
         [](Mode m) {
             // The ASCII caller gets nothing and no line is counted.
             if (m == Mode::ASCII) {
                 EXPECT_EQ(door_run().input.line_count, 0);
             }
             // The LF ends the sequence as an unknown final; it moves nothing.
             EXPECT_FALSE(driver_state().console.in_escape);
             EXPECT_EQ(driver_state().console.cursor_row, 0);
         }},
        {"put_char of a plain LF counts a line",
         [] {
             // The LF goes out as it is, with no CR added, and still counts as a line.
             put_char('x');
             put_char('\n');
         },
         "", "x\n", "x\n", 1, [](Mode) { EXPECT_EQ(driver_state().console.cursor_row, 1); }},
        {"new_lines of 0", [] { new_lines(0); }, "", "\r\n", "\r\n", 1, nullptr},
        {"new_lines of 1", [] { new_lines(1); }, "", "\r\n", "\r\n", 1, nullptr},
        {"new_lines of 3", [] { new_lines(3); }, "", "\r\n\r\n\r\n", "\r\n\r\n\r\n", 3,
         [](Mode) { EXPECT_EQ(driver_state().console.cursor_row, 3); }},
        {"show_text: text, line break, then the bell to the caller only",
         [] { show_text("Hey", RING_BELL, END_LINE); }, "", "Hey\r\n\x07", "Hey\r\n\x07", 1,
         [](Mode) {
             EXPECT_EQ(shown(0), "Hey");
             EXPECT_EQ(cell_screen().bells_rung, 0u);
         }},
        {"show_text without bell or line break", [] { show_text("Hey", NO_BELL, SAME_LINE); }, "",
         "Hey", "Hey", 0, [](Mode) { EXPECT_EQ(driver_state().console.cursor_col, 3); }},
        {"clear_screen",
         [] {
             // Text and a line break come first, so there is something to clear and the cursor has
             // to come back from row 1.
             put_text("junk\r\n");
             clear_screen();
         },
         "", "junk\r\n\x0c", "junk\r\n\x1b[2J", 0,
         [](Mode) {
             EXPECT_EQ(shown(0), "");
             EXPECT_EQ(driver_state().console.cursor_row, 0);
         }},
        {"put_ansi", [] { put_ansi("\x1b[1mX"); }, "", "", "\x1b[1mX", 0,
         [](Mode m) {
             // Not even the sysop sees it for an ASCII caller.
             EXPECT_EQ(shown(0), m == Mode::ASCII ? "" : "X");
         }},
        {"erase_chars",
         [] {
             // Three letters less two leaves "a" with the cursor at column 1. Counts of 0 and -3
             // must send nothing, so just two erasures are expected.
             put_text("abc");
             erase_chars(2);
             erase_chars(0);
             erase_chars(-3);
         },
         "", "abc\b \b\b \b", "abc\b \b\b \b", 0,
         [](Mode) {
             EXPECT_EQ(shown(0), "a");
             EXPECT_EQ(driver_state().console.cursor_col, 1);
         }},
    };

    for (Mode m : {Mode::LOCAL, Mode::ASCII, Mode::ANSI, Mode::RIP}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode_name(m)) + ": " + c.name);
            reset_cell_screen();
            enter(m);
            c.act();
            const std::string& want = m == Mode::LOCAL   ? c.local_gets
                                      : m == Mode::ASCII ? c.ascii_gets
                                                         : c.ansi_gets;
            EXPECT_EQ(received(), want);
            // The exception is found by the word "unfinished" in the case's name. Renaming that
            // case without it would make the ASCII pass expect 1 line where 0 are counted.
            if (!(m == Mode::ASCII &&
                  std::string(c.name).find("unfinished") != std::string::npos)) {
                EXPECT_EQ(door_run().input.line_count, c.lines);
            }
            // Calling an empty std::function throws, so cases without a check are skipped here.
            if (c.check) c.check(m);
            // Leave no sequence half read for the next case.
            driver_state().console.in_escape = false;
        }
    }
}

// The flags take effect through set_output_mode, so each change is followed by a call. With ANSI
// off, local_mode alone decides between LOCAL and ASCII.
TEST_F(TerminalOutputTest, ModeFollowsTheFlags) {
    door_run().session.local_mode = true;
    door_run().session.ansi_enabled = false;
    set_output_mode();
    EXPECT_EQ(output_mode(), OUTPUT_LOCAL);
    EXPECT_FALSE(driver_state().console.colour_enabled);
    door_run().session.local_mode = false;
    set_output_mode();
    EXPECT_EQ(output_mode(), OUTPUT_ASCII);
    door_run().session.ansi_enabled = true;
    set_output_mode();
    EXPECT_EQ(output_mode(), OUTPUT_ANSI);
    EXPECT_TRUE(driver_state().console.colour_enabled);
}

TEST_F(TerminalOutputTest, WaitTicksSleepsForTheTicks) {
    for (uint16_t ticks : {1, 3, 18, 36}) {
        SCOPED_TRACE(ticks);
        const int waits_before = idle.waits;
        const int64_t before = clock_.monotonic_ms();
        wait_ticks(ticks);
        const int64_t waited = clock_.monotonic_ms() - before;
        // Between ticks - 1 and ticks tick periods of 10000/182 ms.
        EXPECT_GE(waited, (ticks - 1) * 10000 / 182);
        EXPECT_LE(waited, ticks * 10000 / 182 + 2);
        // It sleeps rather than polls.
        EXPECT_LE(idle.waits - waits_before, 2);
    }
}

// A text too long is cut at the right, and an odd blank goes to the right: "AB" in 5 has three
// blanks to share, one before and two after.
TEST(TextUtilsTest, CenterText) {
    struct {
        const char* in;
        unsigned width;
        const char* out;
    } cases[] = {
        {"ABCDEF", 4, "ABCD"}, {"ABC", 3, "ABC"},   {"", 3, "   "},
        {"AB", 5, " AB  "},    {"AB", 6, "  AB  "}, {"X", 0, ""},
    };
    for (const auto& c : cases) {
        FixedText<20> t(c.in);
        center_text(t, c.width);
        EXPECT_EQ(std::string(t.c_str()), c.out) << c.in << " in " << c.width;
    }
    // Never wider than the buffer.
    FixedText<4> small("A");
    // The width is held to the buffer's 4, which leaves three blanks for "A": one before, two
    // after.
    center_text(small, 200);
    EXPECT_EQ(std::string(small.c_str()), " A  ");
}

// A letter is raised at the very start or after a single blank. A leading or second blank uses up
// that place, so " lead" and the second word of "john  smith" stay lower, and hyphens and
// apostrophes start no word.
TEST(TextUtilsTest, ProperCase) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"john smith", "John Smith"},
        {"JOHN SMITH", "John Smith"},
        {"john  smith", "John  smith"},
        {"mary-ann o'neil", "Mary-ann O'neil"},
        {"", ""},
        {" lead", " lead"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proper_case(c.in), c.out) << c.in;
    const std::string long_text(300, 'a');
    // Long input is cut: 300 letters come back as 251.
    EXPECT_EQ(proper_case(long_text.c_str()).size(), 251u);
}

TEST(TextUtilsTest, UpperCaseAndStripChar) {
    // Only a to z change. The brace is the character right after z, so it catches a range that is
    // one too wide, and 0xE9 must pass untouched.
    char s[] = "abc XYZ z\xe9{";
    upper_case(s);
    EXPECT_STREQ(s, "ABC XYZ Z\xe9{");
    char dst[16];
    strip_char(dst, "123-45-6789", '-');
    EXPECT_STREQ(dst, "123456789");
    // An empty source must still write the terminator, or the digits of the call before would
    // remain.
    strip_char(dst, "", '-');
    EXPECT_STREQ(dst, "");
}

TEST(TextUtilsTest, DateStringFromTheHostsDate) {
    TestClock c;
    testing::BoundHost host;  // holds the clock; goes first, however the test ends
    c.base = LocalTime{2001, 1, 5, 12, 0, 0};
    set_clock(&c);
    // Eight characters and the terminator; month, day and year have two digits each.
    char dst[9];
    date_string(dst, '/');
    EXPECT_STREQ(dst, "01/05/01");
    c.base = LocalTime{2026, 12, 31, 23, 59, 59};
    // One second past the last of 2026 must carry through day, month and year alike.
    c.advance_seconds(1);
    date_string(dst, '-');
    EXPECT_STREQ(dst, "01-01-27");
}

}  // namespace
}  // namespace quill
