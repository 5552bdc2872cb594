/*
 * Runs show_welcome with scripted keys and checks its result, 0 to go on and 1 to quit, together
 * with the output. In most tests the expected bytes are put together from the title frame, the
 * body for the terminal mode and the echoed answer, and must match the received text completely.
 * frame() draws the title box itself and empties the received text, so it has to run after
 * remote_session and before the screen does.
 */
#include "interview/welcome_screen.h"

#include <ostream>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "door/terminal_output.h"
#include "model/door_session.h"
#include "screen/screen_boxes.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

using testing::DoorFixture;
using testing::NO_EXIT;
using testing::run_to_exit;

const char* const LINES[8] = {
    "Welcome to Tarnwick(tm)",
    "from Fenwold.",
    "Phone: (555) 010-4477",
    "Developed by Marrowind Software.",
    "ALL ACCOUNT INFORMATION WILL BE VERIFIED ON-LINE",
    "Please answer all questions completely and accurately.",
    "Check fraud is a felony punishable by law.",
    "Do not continue if you do not own a checking account.",
};

// Centred with the odd blank on the right.
std::string centred(const std::string& text, std::size_t width) {
    // The text must not be longer than width, or the unsigned difference wraps around. The longest
    // of LINES has 54 characters and fits the narrower 66 columns.
    const std::size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(width - left - text.size(), ' ');
}

class WelcomeTest : public DoorFixture {
protected:
    void SetUp() override {
        // The override replaces the fixture's own set-up, so that has to be called by hand.
        DoorFixture::SetUp();
        door_run().session.bbs_name = "Harbour Lights";
    }
    std::string frame() {
        // Cleared before, so that only the box is captured, and again after, so that the box is
        // not counted twice in the comparison.
        clear_received();
        draw_title_box();
        std::string s = caller_received();
        clear_received();
        return s;
    }
    // Runs the screen with the caller's keys; returns its result.
    int answer_with(const std::string& keys) {
        caller_sends(keys);
        int result = -1;
        EXPECT_EQ(run_to_exit([&] { result = show_welcome(); }), NO_EXIT);
        return result;
    }
};

std::string ascii_body() {
    std::string s = "\r\n\r\n";
    for (int i = 0; i < 8; ++i) {
        s += centred(LINES[i], 78) + "\r\n";
        if (i == 2 || i == 3) s += "\r\n";
    }
    // The eighth line has already ended, so two empty lines stand before the prompt, and the
    // answer follows on the prompt's own line.
    return s + "\r\n\r\n" + "     Press [Y] to continue or any other key to quit: ";
}

std::string ansi_body() {
    // Only row 12 is skipped, after the fourth line. The gap ASCII has after the third does not
    // exist here.
    const int rows[8] = {8, 9, 10, 11, 13, 14, 15, 16};
    std::string s;
    for (int i = 0; i < 8; ++i) {
        s += "\x1b[" + std::to_string(rows[i]) + ";8H";
        // The last two lines have colours of their own, set after the cursor is placed and undone
        // after the text.
        if (i == 6) s += "\x1b[37;41;1m";
        if (i == 7) s += "\x1b[37;47;1m";
        s += centred(LINES[i], 66);
        if (i >= 6) s += "\x1b[0;30;47m";
    }
    s += "\x1b[21;8H\x1b[0;30;47m" + std::string(66, ' ') + "\x1b[21;8H";
    s += "   Press [Y] to continue or any other to quit: ";
    // The prompt starts in column 8 and has 47 characters, so the answer's field is column 55. One
    // blank paints it and the cursor returns to it.
    s += "\x1b[21;55H\x1b[37;40m \x1b[21;55H";
    return s;
}

std::string rip_body() {
    const char* at[8] = {"!|@1E20", "!|@1E2G", "!|@1E2W", "!|@1E3C",
                         "!|@1E48", "!|@1E4O", "!|@1E54", "!|@1E5K"};
    std::string s = "!|c0E|W00\r\n";
    for (int i = 0; i < 8; ++i) {
        // The seventh line changes colour and the eighth goes back to the one set at the top;
        // unlike ANSI, nothing is sent after the text.
        if (i == 6) s += "!|c0C\r\n";
        if (i == 7) s += "!|c0E\r\n";
        s += at[i] + centred(LINES[i], 66) + "\r\n";
    }
    s += "!|1B00000201EU030E000F080100000F07000000\r\n"
         "!|1U0K6O8M7C0000<>Yes I want this option<>Y^M\r\n"
         "!|1U966OH77C0000<>No, I don't want this option<>^M\r\n"
         "!|###\r\n";
    return s;
}

struct AnswerCase {
    std::string keys;
    int result;
    // What comes back to the caller, which differs from the keys: small letters return as
    // capitals, and of YES only two characters are taken.
    std::string echo;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << "keys " << ::testing::PrintToString(c.keys);
}

class WelcomeAnswerTest : public WelcomeTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(WelcomeAnswerTest, AsciiScreenAndFirstCharacterRule) {
    const AnswerCase& c = GetParam();
    remote_session(false);
    // Built before the screen runs, because frame() discards whatever was received so far.
    const std::string expected = frame() + ascii_body() + c.echo + "\r\n";
    EXPECT_EQ(answer_with(c.keys), c.result) << c.keys;
    EXPECT_EQ(caller_received(), expected) << c.keys;
}

// Only the first character decides: YES goes on, while a blank before the Y quits, as an empty
// answer does.
INSTANTIATE_TEST_SUITE_P(Answers, WelcomeAnswerTest,
                         ::testing::Values(AnswerCase{"y\r", 0, "Y"}, AnswerCase{"YES\r", 0, "YE"},
                                           AnswerCase{"\r", 1, ""}, AnswerCase{"N\r", 1, "N"},
                                           AnswerCase{" Y\r", 1, " Y"}));

TEST_F(WelcomeTest, AsciiLinesAreSeventyEightWideAndThePromptHasNoLineEnd) {
    remote_session(false);
    const std::string title = frame();
    caller_sends("Y\r");
    EXPECT_EQ(run_to_exit([] { show_welcome(); }), NO_EXIT);
    // The frame is cut off by its length, so row 0 is the first line after the title.
    std::string body = caller_received().substr(title.size());

    // Two empty lines, then eight text lines with an empty line after the
    // third and the fourth, two empty lines and the prompt.
    std::vector<std::string> rows;
    std::size_t start = 0;
    // Steps over the two characters of each line end. Text after the last one would not become a
    // row.
    for (std::size_t end; (end = body.find("\r\n", start)) != std::string::npos; start = end + 2)
        rows.push_back(body.substr(start, end - start));
    // Two empty rows, eight of text, two gaps, two more empty rows and the prompt make 15.
    ASSERT_EQ(rows.size(), 15u);  // the last line break is the answer's
    const std::vector<int> text_rows = {2, 3, 4, 6, 8, 9, 10, 11};
    for (int r : text_rows)
        EXPECT_EQ(rows[r].size(), 78u) << "row " << r;
    for (int r : {0, 1, 5, 7, 12, 13})
        EXPECT_EQ(rows[r], "") << "row " << r;
    EXPECT_EQ(rows[14], "     Press [Y] to continue or any other key to quit: Y");
}

TEST_F(WelcomeTest, AnsiScreen) {
    remote_session(true);
    // The colour change comes between the prompt and the echo; the ASCII screen sends none.
    const std::string expected = frame() + ansi_body() + SGR_BRIGHT_WHITE + "Y\r\n";
    EXPECT_EQ(answer_with("Y\r"), 0);
    EXPECT_EQ(caller_received(), expected);
}

TEST_F(WelcomeTest, RipNoButtonSendsEnterAloneAndQuits) {
    remote_session(true, true);
    // With a bare Enter nothing is echoed, yet the colour change and the line end are still sent.
    const std::string expected = frame() + rip_body() + SGR_BRIGHT_WHITE + "\r\n" + "!|1K\r\n";
    EXPECT_EQ(answer_with("\r"), 1);
    EXPECT_EQ(caller_received(), expected);
}

TEST_F(WelcomeTest, RipYesButtonContinues) {
    remote_session(true, true);
    const std::string expected = frame() + rip_body() + SGR_BRIGHT_WHITE + "Y\r\n" + "!|1K\r\n";
    EXPECT_EQ(answer_with("Y\r"), 0);
    EXPECT_EQ(caller_received(), expected);
}

}  // namespace
}  // namespace quill
