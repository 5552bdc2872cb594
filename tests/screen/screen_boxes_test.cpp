/*
 * Checks the bytes that draw_title_box and the smaller screen pieces send to a caller in ASCII,
 * ANSI and RIP mode. A test picks the mode with remote_session, the frame tests also set the board
 * name in the session, and sent_by then returns what a single drawing call sent. ASCII and RIP
 * frames are compared byte for byte with strings built here, while the full ANSI panel is rendered
 * and compared with a golden screen. The mode has to be set before the call, since the output
 * follows the session as it stands then.
 */
#include "screen/screen_boxes.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "model/door_session.h"
#include "support/ansi_screen.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

using testing::DoorFixture;

std::string times(int n, char c) {
    return std::string(static_cast<std::size_t>(n), c);
}

const std::string NAME_70 =
    "The Seventy Character Bulletin Board of the Upper Marsh Valley Region!";
// 70 characters and the closing zero make 71. The name has to stay longer than the 66 columns of
// the box, or the cutting test would cut nothing.
static_assert(sizeof("The Seventy Character Bulletin Board of the Upper Marsh Valley Region!") ==
              71);

class ScreenBoxesTest : public DoorFixture {
protected:
    template <typename F>
    std::string sent_by(F f) {
        // Opening the port or an earlier drawing call may have left bytes on the line, so they are
        // dropped first and the result holds only what f sent.
        clear_received();
        f();
        return caller_received();
    }
};

// The whole ASCII frame: a form feed clears the caller's screen, then an
// empty line and the three lines of the box in PC line-drawing characters.
std::string ascii_frame(const std::string& title66) {
    // title66 must already be padded or cut to 66 characters; nothing here adjusts it to the
    // border above and below.
    return "\x0c\r\n      \xda" + times(66, '\xc4') + "\xbf\r\n" + "      \xb3" + title66 +
           "\xb3\r\n" + "      \xc0" + times(66, '\xc4') + "\xd9\r\n";
}

// The name goes in as it is, without padding or cutting, unlike the title of ascii_frame.
std::string rip_frame(const std::string& name) {
    return "\x1b[2J"
           "\x0c\r\n"
           "!|1K|*\r\n"
           "!|1B00000200LC030F000F080700000F07000000\r\n"
           "!|w0000000000\r\n"
           "!|Y00000100\r\n"
           "!|1U0A08HI7S0000<><>\r\n"
           "!|1B000002008G030E000F080100000F07000000\r\n"
           "!|Y07000100\r\n"
           "!|1U0K0GH8140000<>" +
           name +
           "<>\r\n"
           "!|Y00000100\r\n"
           "!|1B000002008G030E000F080300000F07000000\r\n"
           "!|1U0K1KH8680000<><>\r\n";
}

// "Harbour Lights" is 14 characters: 26 blanks before it and 26 after.
const std::string CENTRED_HARBOUR = times(26, ' ') + "Harbour Lights" + times(26, ' ');

TEST_F(ScreenBoxesTest, AsciiFrameIsTheLineDrawnBox) {
    remote_session(false);
    door_run().session.bbs_name = "Harbour Lights";
    EXPECT_EQ(sent_by(draw_title_box), ascii_frame(CENTRED_HARBOUR));
}

// What the caller's terminal shows: the title panel, the text panel and the
// prompt bar in their colours (rendered by an independent ANSI terminal).
TEST_F(ScreenBoxesTest, AnsiFrameShowsTheFullPanel) {
    remote_session(true);
    door_run().session.bbs_name = "Harbour Lights";
    EXPECT_TRUE(
        testing::shows_as(sent_by(draw_title_box), "tests/screen/golden/ansi_title_frame.txt"));
}

TEST_F(ScreenBoxesTest, RipFrameIsTheHeaderCommands) {
    remote_session(true, true);
    door_run().session.bbs_name = "Harbour Lights";
    EXPECT_EQ(sent_by(draw_title_box), rip_frame("Harbour Lights"));
}

TEST_F(ScreenBoxesTest, AnsiRowsAreEightyColumnsButTheLast) {
    remote_session(true);
    door_run().session.bbs_name = "Harbour Lights";
    std::string s = sent_by(draw_title_box);
    // Strip the escape sequences and count what is left: 22 rows of 80
    // columns and one of 79.
    std::string visible;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\x1b') {
            // Stops on the letter that ends the sequence, and the outer loop's ++i then steps over
            // it: of "\x1b[21;8H" nothing is counted.
            while (i < s.size() && !((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z')))
                ++i;
            continue;
        }
        visible += s[i];
    }
    // 22 * 80 + 79 = 1839. Control characters such as CR or LF would be counted as well, so a line
    // end added to the stream makes the total too large.
    EXPECT_EQ(visible.size(), 22u * 80u + 79u);
}

// The row starts a frame stream places itself, in order, and the longest
// run of characters between two of them.
struct Placement {
    std::vector<std::string> places;
    std::size_t longest_run = 0;
};
Placement placement_of(const std::string& s) {
    Placement p;
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\x1b') {
            // Colour sequences do not end a run; only a cursor placement sets it back to 0.
            // Characters sent before the first placement count too.
            p.longest_run = std::max(p.longest_run, ++run);
            continue;
        }
        const std::size_t end = s.find_first_of("ABCDEFGHJKmnR", i);
        const std::string seq = s.substr(i, end - i + 1);
        if (seq.back() == 'H') {
            p.places.push_back(seq);
            run = 0;
        }
        i = end;
    }
    return p;
}

// The plain stream relies on the terminal wrapping after column 80, which a wider screen does not
// do. There each of the 23 rows must begin with its own placement, from "\x1b[1;1H" to
// "\x1b[23;1H".
TEST_F(ScreenBoxesTest, AnsiFrameOnAScreenOfAnotherWidthPlacesEveryRow) {
    remote_session(true);
    door_run().session.bbs_name = "Harbour Lights";
    const std::string wrapped = sent_by(draw_title_box);
    std::vector<std::string> every_row;
    for (int row = 1; row <= 23; ++row)
        every_row.push_back("\x1b[" + std::to_string(row) + ";1H");
    for (int columns : {0, 80, 81, 132, 200}) {
        SCOPED_TRACE(columns);
        door_run().session.screen_columns = static_cast<int16_t>(columns);
        const std::string sent = sent_by(draw_title_box);
        // On an 80-column screen of any width the rows stand where the wrap
        // put them.
        EXPECT_TRUE(testing::shows_as(sent, "tests/screen/golden/ansi_title_frame.txt"));
        // A width of 0 is treated as 80 columns: the stream must be identical to the one sent
        // before screen_columns was set.
        if (columns == 0 || columns == 80) {
            EXPECT_EQ(sent, wrapped);
            continue;
        }
        const Placement p = placement_of(sent);
        EXPECT_EQ(p.places, every_row);
        EXPECT_LE(p.longest_run, 80u);
    }
}

TEST_F(ScreenBoxesTest, LongNameIsCutInAsciiAndAnsiButWholeInRip) {
    const std::string cut = NAME_70.substr(0, 66);

    remote_session(false);
    door_run().session.bbs_name = NAME_70;
    EXPECT_EQ(sent_by(draw_title_box), ascii_frame(cut));

    // The name set above is still in place, because remote_session changes only the mode and port
    // fields of the session.
    remote_session(true);
    EXPECT_TRUE(testing::shows_as(sent_by(draw_title_box),
                                  "tests/screen/golden/ansi_title_frame_long_name.txt"));

    remote_session(true, true);
    EXPECT_EQ(sent_by(draw_title_box), rip_frame(NAME_70));
}

struct PieceCase {
    const char* what;
    void (*draw)();
    std::string ansi;
    std::string ascii;
};

// GoogleTest prints a parameter through this function, so a failure shows the case's label instead
// of its raw bytes.
void PrintTo(const PieceCase& c, std::ostream* os) {
    *os << c.what;
}

// The fixture does not derive from TestWithParam, so the parameter interface is added beside it.
class ScreenPiecesTest : public ScreenBoxesTest, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(ScreenPiecesTest, AnsiCallerGetsTheSequencesAsciiCallerOnlyTheBlanks) {
    const PieceCase& c = GetParam();
    remote_session(true);
    EXPECT_EQ(sent_by(c.draw), c.ansi) << c.what;
    remote_session(false);
    EXPECT_EQ(sent_by(c.draw), c.ascii) << c.what;
}

// Without ANSI the positions and colours vanish but the blanks are still sent: the input bar of
// width 4 becomes four spaces, and a bare goto becomes nothing. With ANSI the bars place the
// cursor twice, so that it ends at the start of the bar and not behind it.
INSTANTIATE_TEST_SUITE_P(
    Pieces, ScreenPiecesTest,
    ::testing::Values(PieceCase{"goto", [] { ansi_goto(21, 55); }, "\x1b[21;55H", ""},
                      PieceCase{"input bar", [] { draw_input_bar(12, 30, 4); },
                                "\x1b[12;30H\x1b[37;40m    \x1b[12;30H", "    "},
                      PieceCase{"prompt bar", clear_prompt_bar,
                                "\x1b[21;8H\x1b[0;30;47m" + times(66, ' ') + "\x1b[21;8H",
                                times(66, ' ')},
                      PieceCase{"wide prompt bar", clear_prompt_bar_wide,
                                "\x1b[21;4H\x1b[0;30;47m" + times(73, ' ') + "\x1b[21;4H",
                                times(73, ' ')}));

// Indexes 0 to 9 name a region, and 10 and -1 send nothing at all. A restore repeats the first
// four characters of its region's save: 0A6G for region 0, 145K for region 9.
TEST_F(ScreenBoxesTest, RipRegionsSaveAndRestoreByIndex) {
    remote_session(true, true);
    EXPECT_EQ(sent_by([] { rip_save_region(0); }), "!|1C0A6GHI7K0\r\n");
    EXPECT_EQ(sent_by([] { rip_restore_region(0); }), "!|1P0A6G000\r\n");
    EXPECT_EQ(sent_by([] { rip_save_region(4); }), "!|1C143CGE3K0\r\n");
    EXPECT_EQ(sent_by([] { rip_restore_region(8); }), "!|1P1454000\r\n");
    EXPECT_EQ(sent_by([] { rip_save_region(9); }), "!|1C145KGO5S0\r\n");
    EXPECT_EQ(sent_by([] { rip_restore_region(9); }), "!|1P145K000\r\n");
    EXPECT_EQ(sent_by([] { rip_save_region(10); }), "");
    EXPECT_EQ(sent_by([] { rip_restore_region(-1); }), "");
}

}  // namespace
}  // namespace quill
