/*
 * Feeds blank-filled account and check numbers to cross_check_numbers and compares its result, the
 * two texts afterwards and the bytes the caller receives. A table covers the decision itself in a
 * plain session. A second fixture takes one matching pair through ASCII, ANSI and RIP and compares
 * the explanation screen as one block of bytes. The order in a test is session mode, queued keys,
 * the check inside run_to_exit, then the received output, because the explanation waits for Enter
 * and the door ends when nobody answers.
 */
#include "interview/cross_check.h"

#include <gtest/gtest.h>

#include <string>

#include "model/fixed_text.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

// text in width columns, the odd blank going to the right.
std::string centred(const std::string& text, std::size_t width) {
    // Cutting here also keeps the unsigned subtraction below from wrapping around.
    if (text.size() >= width) return text.substr(0, width);
    std::size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(width - text.size() - left, ' ');
}

struct CrossCase {
    const char* what;
    const char* account;  // as the form leaves it, blank-filled
    const char* check;
    // 1 when the check number sits at an end of the account number and the explanation was shown,
    // 0 when nothing was found.
    int result;
    const char* account_after;
    const char* check_after;
    // Null goes with result 0 and means that nothing at all may be sent. Otherwise '|' parts the
    // two numbers, and the final dot belongs to the check number's sentence.
    const char* shown;  // the two numbers as the explanation shows them
};

void PrintTo(const CrossCase& c, std::ostream* os) {
    *os << c.what;
}

// Leading zeros are ignored for the comparison: "0123" is not how "000123456789" begins, but "123"
// is how "123456789" begins. The explanation drops the zeros from the check number only, and both
// stored texts keep theirs. A check number of nothing but zeros has no digits left to look for and
// must give 0, as an empty one does.
const CrossCase CROSS_CASES[] = {
    {"at the start", "123456789         ", "1234  ", 1, "123456789", "1234", "[123456789]|[1234]."},
    {"at the end", "987654321         ", "4321  ", 1, "987654321", "4321", "[987654321]|[4321]."},
    {"leading zeros dropped", "000123456789      ", "0123  ", 1, "000123456789", "0123",
     "[000123456789]|[123]."},
    {"end keeps the account's zeros", "5000120           ", "0120  ", 1, "5000120", "0120",
     "[5000120]|[120]."},
    {"the whole account number", "1234              ", "1234  ", 1, "1234", "1234",
     "[1234]|[1234]."},
    {"in the middle", "5512349           ", "1234  ", 0, "5512349", "1234", nullptr},
    {"zeros only", "000000123         ", "000000", 0, "000000123", "000000", nullptr},
    {"empty check number", "123456            ", "      ", 0, "123456", "", nullptr},
    {"check number longer", "23                ", "123   ", 0, "23", "123", nullptr},
    {"empty account number", "                  ", "12    ", 0, "", "12", nullptr},
};

// Inside quill the plain name testing means quill::testing, so googletest's own names need the
// leading colons.
class CrossCheckTest : public testing::DoorFixture,
                       public ::testing::WithParamInterface<CrossCase> {};

TEST_P(CrossCheckTest, FindsTheCheckNumberOnlyAtEitherEnd) {
    const CrossCase& c = GetParam();
    remote_session(false);
    caller_sends("\r");
    FixedText<18> account(c.account);
    FixedText<6> check(c.check);

    // -1 is neither answer, so a check that never returned cannot pass for a 0 or a 1.
    int result = -1;
    ASSERT_EQ(testing::run_to_exit([&] { result = cross_check_numbers(account, check); }),
              testing::NO_EXIT);

    EXPECT_EQ(result, c.result);
    // The variables handed to the check are read again here: it trims the trailing blanks in
    // place, and its callers see that.
    EXPECT_EQ(account.view(), c.account_after);
    EXPECT_EQ(check.view(), c.check_after);
    std::string sent = caller_received();
    if (c.shown == nullptr) {
        EXPECT_EQ(sent, "");
    } else {
        std::string shown(c.shown);
        std::string account_part = shown.substr(0, shown.find('|'));
        std::string check_part = shown.substr(shown.find('|') + 1);
        // The two sentences are searched for separately, since centring blanks and a line end come
        // between them.
        EXPECT_NE(sent.find("The account number you entered is " + account_part), std::string::npos)
            << sent;
        EXPECT_NE(sent.find("and the check number you entered is " + check_part), std::string::npos)
            << sent;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CrossCheckTest, ::testing::ValuesIn(CROSS_CASES));

// Without padding, as the modes centre the same text in 78 or 66 columns. The two numbers are
// those that explain() enters.
const char* const LINES[] = {
    "It appears that you have added the check number to your",
    "account number.  On some checks, the check number is found",
    "immediately prior to or after the account number.",
    "The account number you entered is [000123456789]",
    "and the check number you entered is [123].",
    "If you are CERTAIN the account number you entered is correct,",
    "re-enter the account information using a different check number.",
};
const char* const PRESS = "Press [ENTER] To Re-enter Your Information...";

class CrossCheckScreenTest : public testing::DoorFixture {
protected:
    // Runs the check on the leading-zero example, the caller pressing Enter.
    std::string explain() {
        // The session mode is the calling test's business and has to be set before this.
        caller_sends("\r");
        FixedText<18> account("000123456789      ");
        FixedText<6> check("0123  ");
        int result = -1;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns a string.
        EXPECT_EQ(testing::run_to_exit([&] { result = cross_check_numbers(account, check); }),
                  testing::NO_EXIT);
        EXPECT_EQ(result, 1);
        return caller_received();
    }
};

TEST_F(CrossCheckScreenTest, WaitsForTheCallersEnter) {
    remote_session(false);
    FixedText<18> account("123456789");
    FixedText<6> check("1234");
    // Nobody answers: the door ends for inactivity inside the explanation.
    EXPECT_EQ(testing::run_to_exit([&] { cross_check_numbers(account, check); }), 0);
    // Finding the prompt shows that the door ended while waiting for the key, not before the
    // explanation.
    EXPECT_NE(caller_received().find(PRESS), std::string::npos);
}

TEST_F(CrossCheckScreenTest, AsciiCentresEveryLineIn78Columns) {
    remote_session(false);
    std::string sent = explain();

    std::string body;
    for (int i = 0; i < 7; ++i) {
        body += centred(LINES[i], 78) + "\r\n";
        if (i == 2 || i == 4) body += "\r\n";
    }
    // The seventh line has already ended, so these two line ends make two empty lines. The prompt
    // itself has none.
    body += "\r\n\r\n" + centred(PRESS, 78);
    ASSERT_NE(sent.find(body), std::string::npos) << sent;
    // The first line as the caller sees it: 11 blanks before, 12 after.
    EXPECT_NE(sent.find(std::string(11, ' ') + LINES[0] + std::string(12, ' ') + "\r\n"),
              std::string::npos);
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
    // The title frame comes first, the Enter's line end last.
    EXPECT_LT(sent.find('\xda'), sent.find(body));
    EXPECT_EQ(sent.substr(sent.size() - 2), "\r\n");
}

TEST_F(CrossCheckScreenTest, AnsiPlacesTheLinesInTheTextBox) {
    remote_session(true);
    std::string sent = explain();

    std::string body = "\x1b[3;8H" + centred("You Have Elected To Pay By Corvane(tm).", 66);
    // Rows 11 and 14 stay free, which gives the same gaps after the third and fifth lines as in
    // ASCII.
    const int rows[] = {8, 9, 10, 12, 13, 15, 16};
    for (int i = 0; i < 7; ++i) {
        body += "\x1b[" + std::to_string(rows[i]) + ";8H" + centred(LINES[i], 66);
    }
    // Row 21 is first filled with 66 blanks in the prompt's colours, then the cursor goes back to
    // column 8 and the prompt is written over them.
    body += "\x1b[21;8H\x1b[0;30;47m" + std::string(66, ' ') + "\x1b[21;8H" + centred(PRESS, 66);
    ASSERT_NE(sent.find(body), std::string::npos) << sent;
}

TEST_F(CrossCheckScreenTest, RipWritesTheLinesAndTheButton) {
    remote_session(true, true);
    std::string sent = explain();

    const char* at[] = {"!|@1E20", "!|@1E2G", "!|@1E2W", "!|@1E3S",
                        "!|@1E48", "!|@1E54", "!|@1E5K"};
    std::string body = "!|c0E|W00\r\n";
    for (int i = 0; i < 7; ++i)
        body += std::string(at[i]) + centred(LINES[i], 66) + "\r\n";
    // The button sends ^M, the same Enter that explain() queues, so a click and a key press are
    // one answer to the door.
    body +=
        "!|1B00000201EU030E000F080100000F07000000\r\n"
        "!|1U0K6OH87C0000<>Click Here To Re-enter Your Information...<>^M\r\n"
        "!|###\r\n";
    ASSERT_NE(sent.find(body), std::string::npos) << sent;
    // The frame's own commands come before the explanation.
    EXPECT_LT(sent.find("!|1K|*"), sent.find(body));
}

}  // namespace
}  // namespace quill
