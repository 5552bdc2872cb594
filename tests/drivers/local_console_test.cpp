/*
 * Feeds bytes to the local console and checks what they leave behind: cells on a simulated text
 * screen of 25 rows and 80 columns, the console's cursor and its attribute. Most of the work is
 * one table, where each case presets the state in driver_state().console, writes its strings and
 * compares the result. Ordinary output is confined to rows 0 to 22, and the two rows below are
 * reached only while the status line is being drawn. The later tests cover the return value of a
 * write, the hardware cursor, which is kept apart from the console's own, and clearing, opening
 * and tones.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "drivers/driver_state.h"
#include "drivers/local_console.h"
#include "model/door_session.h"
#include "pc/video_bios.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

// Characters only; colours have to be checked through attr_at or a whole cell. The result is
// always SCREEN_COLS long, blanks included.
std::string row_text(int row) {
    std::string s;
    for (int col = 0; col < SCREEN_COLS; ++col)
        s += static_cast<char>(cell_char(video_load(row, col)));
    return s;
}

// The row's text without its trailing blanks.
std::string row_trimmed(int row) {
    std::string s = row_text(row);
    // On a row of blanks find_last_not_of gives npos, and adding 1 wraps it to 0, so the whole
    // string is erased and the result is empty.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

uint8_t attr_at(int row, int col) {
    return cell_attr(video_load(row, col));
}

// Every row filled with its own letter, so clears and scrolls show.
void fill_screen() {
    // Row 0 gets A and row 24 gets Y, so a letter found on another row tells how far the text
    // scrolled. The attribute 1Fh marks cells that nothing has written since.
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int col = 0; col < SCREEN_COLS; ++col)
            video_store(row, col, make_cell(static_cast<uint8_t>('A' + row), 0x1F));
}

void write_all(const std::string& bytes) {
    // Read as unsigned, so a byte of 80h or above arrives as such and not as a negative number.
    for (unsigned char ch : bytes)
        local_write_char(ch);
}

// The rows are filled in by position, so a new field must be added at the same place in each
// entry. Cursor positions count from 0, while the parameters inside the sequences count from 1:
// row 10, column 5 in a sequence is 9, 4 here.
struct Case {
    const char* name;
    int row, col;  // console cursor before, from 0
    uint16_t attribute;
    bool colour;
    // Lifts the limit on the cursor from the 23 rows of the window to all 25, so that the status
    // line can be written with the same sequences.
    bool status_drawing;
    // Written one after another without a reset between them, so a sequence may begin in one
    // string and end in the next.
    std::vector<std::string> writes;
    int want_row, want_col;
    int want_attribute;  // -1: not looked at
    // Looks at the cells after the cursor and attribute were compared; nullptr where those two say
    // enough.
    std::function<void()> check;
};

class LocalConsoleTest : public testing::DoorFixture {};

TEST_F(LocalConsoleTest, SequencesAndTheirEffects) {
    // The attribute cases follow the layout of a text cell: foreground in bits 0-2, bright in bit
    // 3, background in bits 4-6, blink in bit 7. A foreground change leaves the other bits, so 9Ch
    // with colour 32 becomes 9Ah. The ANSI colour order differs from the screen's: 31 is red,
    // stored as 4, and 33 is yellow, stored as 6, which with the bright bit gives 0Eh.
    const std::vector<Case> cases = {
        {"ESC [ 2 J clears rows 1-23 and homes",
         10,
         10,
         0x1E,
         true,
         false,
         {"\x1b[2J"},
         0,
         0,
         0x1E,
         [] {
             for (int row = 0; row <= 22; ++row)
                 EXPECT_EQ(row_trimmed(row), "") << row;
             // Cleared cells get the fixed blank cell although the current attribute is 1Eh;
             // erasing to the end of a row, tested further down, uses the current attribute
             // instead.
             EXPECT_EQ(video_load(0, 0), BLANK_CELL);
             // The rows of the status line survive a clear, with the letters the set-up gave them.
             EXPECT_EQ(row_text(23), std::string(80, 'X'));
             EXPECT_EQ(row_text(24), std::string(80, 'Y'));
         }},
        {"ESC [ J without a parameter clears the same",
         3,
         3,
         0x07,
         true,
         false,
         {"\x1b[J"},
         0,
         0,
         -1,
         [] {
             EXPECT_EQ(row_trimmed(22), "");
             EXPECT_EQ(row_text(23), std::string(80, 'X'));
         }},
        {"form feed clears the window",
         5,
         5,
         0x07,
         false,
         false,
         {"\x0c"},
         0,
         0,
         -1,
         [] {
             EXPECT_EQ(row_trimmed(5), "");
             EXPECT_EQ(row_text(24), std::string(80, 'Y'));
         }},
        {"ESC [ 10 ; 5 H", 0, 0, 0x07, true, false, {"\x1b[10;5H"}, 9, 4, -1, nullptr},
        {"ESC [ H goes to the top left", 7, 30, 0x07, true, false, {"\x1b[H"}, 0, 0, -1, nullptr},
        {"ESC [ f like H", 7, 30, 0x07, true, false, {"\x1b[3;4f"}, 2, 3, -1, nullptr},
        {"ESC [ ; 7 H: an empty row is row 1",
         7,
         30,
         0x07,
         true,
         false,
         {"\x1b[;7H"},
         0,
         6,
         -1,
         nullptr},
        {"H past the window stops at row 23, column 80",
         0,
         0,
         0x07,
         true,
         false,
         {"\x1b[30;90H"},
         22,
         79,
         -1,
         nullptr},
        {"H to row 24 while the status line is drawn",
         0,
         0,
         0x70,
         true,
         true,
         {"\x1b[24;1H"},
         23,
         0,
         -1,
         nullptr},
        {"H past row 25 while the status line is drawn stops at 25",
         0,
         0,
         0x70,
         true,
         true,
         {"\x1b[99;99H"},
         24,
         79,
         -1,
         nullptr},
        {"bright yellow", 0, 0, 0x07, true, false, {"\x1b[1;33m"}, 0, 0, 0x0E, nullptr},
        {"blue background keeps bright yellow",
         0,
         0,
         0x07,
         true,
         false,
         {"\x1b[1;33m", "\x1b[44m"},
         0,
         0,
         0x1E,
         nullptr},
        {"ESC [ m resets to grey on black",
         0,
         0,
         0x1E,
         true,
         false,
         {"\x1b[m"},
         0,
         0,
         0x07,
         nullptr},
        {"foreground keeps background, bright and blink",
         0,
         0,
         0x9C,
         true,
         false,
         {"\x1b[32m"},
         0,
         0,
         0x9A,
         nullptr},
        {"5 blinks", 0, 0, 0x07, true, false, {"\x1b[5m"}, 0, 0, 0x87, nullptr},
        {"7 is black on grey", 0, 0, 0x0E, true, false, {"\x1b[7m"}, 0, 0, 0x70, nullptr},
        {"8 is black on black", 0, 0, 0x0E, true, false, {"\x1b[8m"}, 0, 0, 0x00, nullptr},
        {"unknown colour values change nothing",
         0,
         0,
         0x0E,
         true,
         false,
         {"\x1b[22;39;49m"},
         0,
         0,
         0x0E,
         nullptr},
        {"parameters apply in order",
         0,
         0,
         0x07,
         true,
         false,
         {"\x1b[0;1;31;46m"},
         0,
         0,
         0x3C,
         nullptr},
        {"colour disabled swallows SGR",
         0,
         0,
         0x0E,
         false,
         false,
         {"\x1b[31mR"},
         0,
         1,
         0x0E,
         [] { EXPECT_EQ(video_load(0, 0), make_cell('R', 0x0E)); }},
        {"colour disabled still moves the cursor",
         0,
         0,
         0x0E,
         false,
         false,
         {"\x1b[5;5H"},
         4,
         4,
         0x0E,
         nullptr},
        {"C at column 80 goes to column 2 of the next row",
         3,
         79,
         0x07,
         true,
         false,
         {"\x1b[C"},
         4,
         1,
         -1,
         nullptr},
        {"C moves right", 3, 10, 0x07, true, false, {"\x1b[5C"}, 3, 15, -1, nullptr},
        {"C past the last window row scrolls",
         22,
         79,
         0x07,
         true,
         false,
         {"\x1b[C"},
         22,
         0,
         -1,
         [] {
             // Row 0 now shows what was on row 1. The cursor ends at column 0 after this scroll,
             // whereas moving right from the end of a higher row puts it at column 1 of the next.
             EXPECT_EQ(row_text(0), std::string(80, 'B'));
             EXPECT_EQ(row_trimmed(22), "");
             EXPECT_EQ(row_text(23), std::string(80, 'X'));
         }},
        {"B 5 from row 20 stops at row 23",
         19,
         4,
         0x07,
         true,
         false,
         {"\x1b[5B"},
         22,
         4,
         -1,
         nullptr},
        {"A 3 from row 2 stops at row 1", 1, 4, 0x07, true, false, {"\x1b[3A"}, 0, 4, -1, nullptr},
        {"D stops at column 1", 1, 4, 0x07, true, false, {"\x1b[9D"}, 1, 0, -1, nullptr},
        {"A without a count moves one", 5, 4, 0x07, true, false, {"\x1b[A"}, 4, 4, -1, nullptr},
        // Counts beyond 8 bits run past the edge instead of wrapping round.
        {"D 300 from column 51 stops at column 1",
         2,
         50,
         0x07,
         true,
         false,
         {"\x1b[300D"},
         2,
         0,
         -1,
         nullptr},
        {"A 300 stops at row 1", 20, 0, 0x07, true, false, {"\x1b[300A"}, 0, 0, -1, nullptr},
        {"B 260 stops at row 23", 0, 0, 0x07, true, false, {"\x1b[260B"}, 22, 0, -1, nullptr},
        {"C 300 wraps to the next row", 2, 0, 0x07, true, false, {"\x1b[300C"}, 3, 1, -1, nullptr},
        {"colour 286 changes nothing", 0, 0, 0x0E, true, false, {"\x1b[286m"}, 0, 0, 0x0E, nullptr},
        {"K blanks to the end of the row in the attribute",
         2,
         10,
         0x1E,
         true,
         false,
         {"\x1b[K"},
         2,
         10,
         0x1E,
         [] {
             // The cursor is at column 10, so columns 0 to 9 keep their ten letters and the other
             // 70 are blanked, the cursor's own cell included.
             EXPECT_EQ(row_text(2), std::string(10, 'C') + std::string(70, ' '));
             EXPECT_EQ(attr_at(2, 10), 0x1E);
             EXPECT_EQ(attr_at(2, 79), 0x1E);
             // The cell just left of the cursor still has the fill attribute, so the colour change
             // starts exactly at column 10.
             EXPECT_EQ(attr_at(2, 9), 0x1F);
             EXPECT_EQ(row_text(3), std::string(80, 'D'));
         }},
        {"s and u save and restore the cursor",
         4,
         9,
         0x07,
         true,
         false,
         {"\x1b[s", "\x1b[20;70H", "\x1b[u"},
         4,
         9,
         -1,
         nullptr},
        {"n does nothing", 4, 9, 0x07, true, false, {"\x1b[6n"}, 4, 9, -1, nullptr},
        {"an unknown final is dropped",
         4,
         9,
         0x07,
         true,
         false,
         {"\x1b[5zQ"},
         4,
         10,
         -1,
         [] { EXPECT_EQ(cell_char(video_load(4, 9)), 'Q'); }},
        {"ESC and another byte swallow both, nothing else",
         0,
         0,
         0x07,
         true,
         false,
         {"\x1bXab"},
         0,
         2,
         -1,
         [] { EXPECT_EQ(row_text(0).substr(0, 3), "abA"); }},
        {"a byte of 0x80 or above ends the sequence",
         0,
         0,
         0x07,
         true,
         false,
         {"\x1b[3\x80Z"},
         0,
         1,
         0x07,
         [] { EXPECT_EQ(cell_char(video_load(0, 0)), 'Z'); }},
        {"a sequence split over two writes",
         0,
         0,
         0x07,
         true,
         false,
         {"\x1b[3", "1mX"},
         0,
         1,
         0x04,
         [] { EXPECT_EQ(video_load(0, 0), make_cell('X', 0x04)); }},
        {"the tenth semicolon ends the sequence",
         5,
         0,
         0x07,
         true,
         false,
         {"\x1b[1;2;3;4;5;6;7;8;9;10;11H"},
         5,
         3,
         -1,
         [] { EXPECT_EQ(row_text(5).substr(0, 4), "11HF"); }},
        {"nine semicolons still make a sequence",
         0,
         0,
         0x07,
         true,
         false,
         {"\x1b[0;0;0;0;0;0;0;0;1;33m"},
         0,
         0,
         0x0E,
         nullptr},
        {"TAB writes blanks to the next multiple of 8",
         0,
         3,
         0x1E,
         true,
         false,
         {"\t"},
         0,
         8,
         -1,
         [] {
             // From column 3 the next stop is 8: five blanks overwrite columns 3 to 7, and column
             // 8 still has its letter.
             EXPECT_EQ(row_text(0).substr(0, 9), "AAA     A");
             EXPECT_EQ(attr_at(0, 5), 0x1E);
         }},
        {"TAB at a multiple of 8 writes 8 blanks",
         0,
         8,
         0x07,
         true,
         false,
         {"\t"},
         0,
         16,
         -1,
         nullptr},
        {"backspace at column 1 does nothing",
         6,
         0,
         0x07,
         true,
         false,
         {"\b"},
         6,
         0,
         -1,
         [] { EXPECT_EQ(row_text(6), std::string(80, 'G')); }},
        {"backspace blanks the character to the left",
         6,
         5,
         0x07,
         true,
         false,
         {"\b"},
         6,
         4,
         -1,
         [] { EXPECT_EQ(row_text(6).substr(0, 6), "GGGG G"); }},
        {"CR goes to column 1", 6, 50, 0x07, true, false, {"\r"}, 6, 0, -1, nullptr},
        {"LF keeps the column", 6, 50, 0x07, true, false, {"\n"}, 7, 50, -1, nullptr},
        {"LF on row 23 scrolls",
         22,
         50,
         0x07,
         true,
         false,
         {"\n"},
         22,
         0,
         -1,
         [] {
             // The old row 22, filled with W, has moved up by one. The cursor also goes to column
             // 0 here, while a line feed on a higher row keeps its column.
             EXPECT_EQ(row_text(21), std::string(80, 'W'));
             EXPECT_EQ(row_trimmed(22), "");
             EXPECT_EQ(attr_at(22, 0), 0x07);
             EXPECT_EQ(row_text(23), std::string(80, 'X'));
         }},
        {"the 80th character of row 23 scrolls",
         22,
         79,
         0x0E,
         true,
         false,
         {"Z"},
         22,
         0,
         -1,
         [] {
             // The character is stored at the end of row 22 before the scroll, so it is found one
             // row higher, with its attribute.
             EXPECT_EQ(video_load(21, 79), make_cell('Z', 0x0E));
             EXPECT_EQ(row_trimmed(22), "");
             EXPECT_EQ(row_text(23), std::string(80, 'X'));
         }},
        {"while the status line is drawn it goes on to row 24",
         22,
         79,
         0x70,
         true,
         true,
         {"Z1"},
         23,
         1,
         -1,
         [] {
             // No scroll takes place in this mode: the cursor passes from the end of row 22 to the
             // start of row 23, and the 1 lands there.
             EXPECT_EQ(video_load(22, 79), make_cell('Z', 0x70));
             EXPECT_EQ(video_load(23, 0), make_cell('1', 0x70));
             // Row 0 still has its own letter, which it would have lost if the window had
             // scrolled.
             EXPECT_EQ(row_text(0), std::string(80, 'A'));
         }},
        {"the last cell of the screen does not run off it",
         24,
         79,
         0x70,
         true,
         true,
         {"Z\n"},
         24,
         0,
         -1,
         [] { EXPECT_EQ(video_load(24, 79), make_cell('Z', 0x70)); }},
        {"NUL writes nothing",
         0,
         0,
         0x07,
         true,
         false,
         {std::string(1, '\0')},
         0,
         0,
         -1,
         [] { EXPECT_EQ(row_text(0), std::string(80, 'A')); }},
        {"bell rings and leaves the cursor",
         3,
         3,
         0x07,
         true,
         false,
         {"\x07"},
         3,
         3,
         -1,
         [] {
             EXPECT_EQ(cell_screen().bells_rung, 1u);
             EXPECT_EQ(row_text(3), std::string(80, 'D'));
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also brings the count of bells back to zero, which the bell case relies on when it
        // expects exactly 1.
        reset_cell_screen();
        fill_screen();
        // The letters X and Y are the ones fill_screen gave these rows; what changes is the
        // attribute, now 70h as on a status line.
        for (int col = 0; col < SCREEN_COLS; ++col) {
            video_store(23, col, make_cell('X', 0x70));
            video_store(24, col, make_cell('Y', 0x70));
        }
        // A new console drops any half-read sequence and saved cursor of the case before. It has
        // to come ahead of the fields below, which it would overwrite.
        driver_state().console = LocalConsole{};
        driver_state().console.cursor_row = static_cast<uint8_t>(c.row);
        driver_state().console.cursor_col = static_cast<uint8_t>(c.col);
        driver_state().console.attribute = c.attribute;
        driver_state().console.colour_enabled = c.colour;
        driver_state().console.status_drawing = c.status_drawing;
        for (const std::string& w : c.writes)
            write_all(w);
        EXPECT_EQ(driver_state().console.cursor_row, c.want_row);
        EXPECT_EQ(driver_state().console.cursor_col, c.want_col);
        if (c.want_attribute >= 0) {
            EXPECT_EQ(driver_state().console.attribute, c.want_attribute);
        }
        // Holds for broken input too: an unknown final byte, a byte of 80h or above and the tenth
        // semicolon must each bring the console back to plain text.
        EXPECT_FALSE(driver_state().console.in_escape);
        // A nullptr entry makes an empty function, and calling that would throw.
        if (c.check) c.check();
    }
}

TEST_F(LocalConsoleTest, TellsWhichBytesItTookAsControls) {
    driver_state().console.colour_enabled = true;
    const std::string text = "\x1b[1;31mA\tB\x0c\x1bQC\r\n\b\x07";
    std::string taken;
    for (unsigned char ch : text)
        taken += local_write_char(ch) ? 'T' : '.';
    // T marks a byte for which the write returned true. The seven bytes of the colour sequence,
    // the tab, the form feed, and ESC with the Q it swallows are taken. Carriage return, line
    // feed, backspace and bell act on the screen but return false like the letters, so a caller
    // can't use the result to pick out printable bytes.
    EXPECT_EQ(taken, "TTTTTTT.T.TTT.....");
}

TEST_F(LocalConsoleTest, HardwareCursorFollowsOnlyWhileShown) {
    show_cursor();
    EXPECT_FALSE(video_cursor_hidden());
    EXPECT_EQ(cell_screen().cursor_start, 6);
    EXPECT_EQ(cell_screen().cursor_end, 7);
    write_all("ab\x1b[5;9H");
    // Starting at -1, a position that can't occur, so a call that failed to fill them in would
    // show.
    int row = -1;
    int col = -1;
    video_get_cursor(row, col);
    // Sequence parameters 5 and 9 become row 4 and column 8, and the hardware cursor has followed
    // both the text and the jump.
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 8);
    write_all("c");
    video_get_cursor(row, col);
    EXPECT_EQ(col, 9);

    hide_cursor();
    EXPECT_TRUE(video_cursor_hidden());
    // The console's cursor goes to row 9, column 9 and one further with the letter, while the
    // hardware cursor stays where it was hidden, at 4, 9.
    write_all("\x1b[10;10Hd");
    video_get_cursor(row, col);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(col, 9);

    // Showing it again brings it to the console's cursor.
    show_cursor();
    video_get_cursor(row, col);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(col, 10);
}

TEST_F(LocalConsoleTest, WriteTextCarriesOutColoursWhateverTheCaller) {
    remote_session(false);
    // The starting point matters: with colour off, local_write_char would swallow the sequence and
    // leave the attribute unchanged.
    ASSERT_FALSE(driver_state().console.colour_enabled);
    local_write_text("\x1b[1;32mOK");
    // Green is 2 and the bright bit adds 8, which gives 0Ah.
    EXPECT_EQ(video_load(0, 0), make_cell('O', 0x0A));
    EXPECT_EQ(video_load(0, 1), make_cell('K', 0x0A));
    EXPECT_FALSE(door_run().session.ansi_enabled);
    // Colour is on only for the length of the call; the console setting, the session and the
    // output mode are afterwards as they were, and nothing went to the caller.
    EXPECT_FALSE(driver_state().console.colour_enabled);
    EXPECT_EQ(output_mode(), OUTPUT_ASCII);
    EXPECT_EQ(caller_received(), "");
}

TEST_F(LocalConsoleTest, ClearsWindowOrScreenWithoutMovingTheConsoleCursor) {
    fill_screen();
    driver_state().console.cursor_row = 7;
    driver_state().console.cursor_col = 7;
    // Placed away from the corner, so the move to 0, 0 made by the clear can be seen.
    video_set_cursor(7, 7);
    clear_local_window();
    EXPECT_EQ(row_trimmed(22), "");
    EXPECT_EQ(row_text(23), std::string(80, 'X'));
    int row = -1;
    int col = -1;
    video_get_cursor(row, col);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    // The hardware cursor went home but the console's did not. Code that clears this way and then
    // writes must set the console's cursor itself if it wants to begin at the top.
    EXPECT_EQ(driver_state().console.cursor_row, 7);

    clear_local_screen();
    // Unlike the window clear, this one includes the status rows, down to the last cell of the
    // screen.
    EXPECT_EQ(row_trimmed(24), "");
    EXPECT_EQ(video_load(24, 79), BLANK_CELL);
    EXPECT_EQ(driver_state().console.cursor_col, 7);
}

TEST_F(LocalConsoleTest, OpenTakesColourAndCursorFromTheScreen) {
    door_run().session.default_colour = 0x1B;
    door_run().session.ansi_enabled = true;
    door_run().session.local_mode = true;
    // The cursor is put somewhere other than the corner to show that opening continues from the
    // screen's position and does not reset it.
    video_set_cursor(12, 34);
    // As the door opens it: the console, then the output mode and its colour.
    open_local_console(door_run().session.default_colour);
    // The console has to be open before this: the mode set here also settles whether the console
    // carries out colours.
    set_output_mode();
    EXPECT_EQ(driver_state().console.attribute, 0x1B);
    EXPECT_EQ(driver_state().console.cursor_row, 12);
    EXPECT_EQ(driver_state().console.cursor_col, 34);
    // 3D4h and B800h are the controller port and the text memory segment of a colour display.
    EXPECT_EQ(driver_state().console.crtc_port, 0x3D4);
    EXPECT_EQ(driver_state().console.video_segment, 0xB800);
    EXPECT_TRUE(driver_state().console.no_retrace_wait);
    EXPECT_TRUE(driver_state().console.colour_enabled);
    // Local mode wins over ANSI, although both are set in the session.
    EXPECT_EQ(output_mode(), OUTPUT_LOCAL);
}

TEST_F(LocalConsoleTest, ToneRingsTheBellForItsTicks) {
    const int64_t before = clock_.monotonic_ms();
    local_tone(1000, 3);
    local_tone(500, 3);
    // One bell for each tone, whatever its pitch.
    EXPECT_EQ(cell_screen().bells_rung, 2u);
    // Each tone lasts between two and three ticks of 10000/182 ms.
    const int64_t waited = clock_.monotonic_ms() - before;
    // Two tones of three ticks take four to six ticks in total. A tick is about 54.9 ms, so with
    // integer division the limits are 219 ms and 329 + 2 = 331 ms.
    EXPECT_GE(waited, 4 * 10000 / 182);
    EXPECT_LE(waited, 6 * 10000 / 182 + 2);
}

}  // namespace
}  // namespace quill
