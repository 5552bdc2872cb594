// Whole check interviews, driven by a caller on the line in each terminal
// mode: the draft they leave and the landmarks of what the caller was sent.
#include "interview/check_form.h"
#include "door/door_run.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "model/draft_record.h"
#include "model/site_settings.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

enum Mode { ASCII, ANSI, RIP };

// Used to name the parameterised tests, so the text must stay within letters, digits and
// underscores.
const char* mode_name(Mode mode) {
    switch (mode) {
        case ASCII:
            return "ASCII";
        case ANSI:
            return "ANSI";
        case RIP:
            return "RIP";
    }
    return "?";
}

// Cuts or fills to exactly the width, as the form keeps fields such as names and addresses: JOHN
// at width 20 is followed by 16 blanks, and text that is too long loses its end.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text.substr(0, width)
                                : text + std::string(width - text.size(), ' ');
}

// An odd blank goes to the right. "Please enter your state" has 23 characters, so at width 72
// there are 49 blanks to share: 24 before it and 25 after.
std::string centred(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text.substr(0, width);
    std::size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(width - text.size() - left, ' ');
}

std::string repeat(const std::string& piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// Counts matches that do not overlap, as each search starts after the end of the last match. The
// needle must not be empty, or the search would stay at one place forever.
std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// The answers, each ended by Enter.
std::string keys(std::initializer_list<std::string> answers) {
    // An empty answer becomes a bare Enter, which takes what the field offers: the answers 12 and
    // an empty one give "12\r\r".
    std::string out;
    for (const std::string& a : answers)
        out += a + "\r";
    return out;
}

// The identity step with the S setting: continue, the social security number,
// and yes to the final question.
const std::string IDENTITY = keys({"C", "123456789", "Y"});

// The cursor position sequence, row first and both counted from 1: goto_(21, 4) is ESC[21;4H.
std::string goto_(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The ANSI prompt line with its question, then the input bar of the answer.
std::string ansi_question(const std::string& text, int row, int col, int width) {
    // The prompt is a 73-column bar on row 21 from column 4, with the text centred in 72 of them.
    // The cursor then goes to the answer's own place, which may be on the same row, as for the
    // account kind at column 66.
    return goto_(21, 4) + "\x1b[0;30;47m" + std::string(73, ' ') + goto_(21, 4) +
           centred(text, 72) + goto_(row, col) + "\x1b[37;40m" +
           std::string(static_cast<std::size_t>(width), ' ') + goto_(row, col);
}

// A field as the editor first shows it, the cursor stepped back to its start.
std::string field_shown(Mode mode, const std::string& value) {
    // ASCII steps back with one backspace for each character, so IL is sent as I, L and two
    // backspaces. The other two modes set a colour first and use one cursor-left sequence for each
    // character.
    if (mode == ASCII) return value + std::string(value.size(), '\b');
    return "\x1b[0;1;37m" + value + repeat("\x1b[1D", value.size());
}

// Where the confirmation question of a pass is asked.
const char* confirmation_marker(Mode mode) {
    // RIP asks with a pair of buttons instead of a text line, so its marker is the label of the
    // yes button.
    return mode == RIP ? "<>Yes, the above is correct<>" : "Is all the information above correct";
}

// Each landmark is found after the one before it; returns the index of the
// first one missing, or -1.
int first_missing_in_order(const std::string& stream, const std::vector<std::string>& landmarks) {
    // The search goes on after the end of each match, so two landmarks can neither share text nor
    // match in the wrong order.
    std::size_t at = 0;
    for (std::size_t i = 0; i < landmarks.size(); ++i) {
        std::size_t found = stream.find(landmarks[i], at);
        if (found == std::string::npos) return static_cast<int>(i);
        at = found + landmarks[i].size();
    }
    return -1;
}

// Takes the landmarks as variable arguments because the commas in a braced list would otherwise
// split it into several macro arguments. Only the first landmark that fails is named, as those
// after it were not looked for.
#define EXPECT_IN_ORDER(stream, ...)                                                              \
    do {                                                                                          \
        const std::vector<std::string> marks_ = __VA_ARGS__;                                      \
        int missing_ = first_missing_in_order(stream, marks_);                                    \
        EXPECT_EQ(missing_, -1) << "landmark missing or out of order: "                           \
                                << ::testing::PrintToString(marks_[missing_ < 0 ? 0 : missing_]); \
    } while (0)

// Base of the tests here: seeds a caller whose stored values the form offers, then lets a test
// pick the terminal with start and play a whole interview with run. All keys are queued before the
// form begins, so a script with one answer too many or too few shifts every later answer into the
// wrong field.
class CheckFormTest : public testing::DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        seed_check_form_caller();
    }

    // ANSI sets the first flag and RIP sets both; ASCII sets neither.
    void start(Mode mode) { remote_session(mode != ASCII, mode == RIP); }

    // Runs the form on the caller's keys; the form must return on its own.
    int run(const std::string& caller_keys, float forced_amount = 0.0F) {
        // A forced amount is given both in the draft and as the argument. Zero stands for no
        // forced amount, and the form then asks for dollars and cents.
        door_run().draft.TOTAL_DUE = forced_amount;
        caller_sends(caller_keys);
        // Neither result the tests expect (0 for a finished draft, 1 for an abort), so a form that
        // never returned cannot pass for one that did.
        int result = -1;
        EXPECT_EQ(testing::run_to_exit([&] { result = take_check_draft(forced_amount); }),
                  testing::NO_EXIT)
            << "the script ran out; the caller saw: "
            << ::testing::PrintToString(caller_received());
        return result;
    }
};

// ---------------------------------------------------------------------------
// A personal account in each mode.

// One personal pass with the offered values taken: the same keys in every mode.
const std::string PERSONAL =
    keys({"P", "", "", "", "1234", "", "", "", "", "", "12", "05", "031234560", "9876543210", ""});

class PersonalAccount : public CheckFormTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(PersonalAccount, LeavesTheDraftAsTyped) {
    Mode mode = GetParam();
    start(mode);
    // The answers of PERSONAL in order: account kind, joint account, first and last name, check
    // number, address, city, state, ZIP, phone, dollars, cents, routing number, account number and
    // confirmation. An empty one keeps the offered value or default. The identity answers follow
    // once the confirmation is taken.
    EXPECT_EQ(run(PERSONAL + IDENTITY), 0);

    // The draft keeps C for a personal account although the caller answers P; a business account
    // keeps B.
    EXPECT_EQ(door_run().draft.CK_ACCT, 'C');
    if (mode == RIP) {
        // Trimmed and proper-cased for the signature.
        EXPECT_EQ(door_run().draft.FIRST_NAME, "John");
        EXPECT_EQ(door_run().draft.LAST_NAME, "Smith");
    } else {
        // These modes leave the names at their full field width, upper case as offered.
        EXPECT_EQ(door_run().draft.FIRST_NAME, padded("JOHN", 20));
        EXPECT_EQ(door_run().draft.LAST_NAME, padded("SMITH", 20));
    }
    EXPECT_EQ(door_run().draft.CK_F_NAME2, "");
    EXPECT_EQ(door_run().draft.CK_L_NAME2, "");
    // Kept without the blanks of its six-character field, unlike the address and the city.
    EXPECT_EQ(door_run().draft.CK_CK_NO, "1234");
    EXPECT_EQ(door_run().draft.ADDRESS, padded("12 MAIN ST", 40));
    EXPECT_EQ(door_run().draft.CITY, padded("SPRINGFIELD", 30));
    EXPECT_EQ(door_run().draft.STATE, "IL");
    // Ten characters in each mode, but the ANSI field carries the dash of a longer ZIP code even
    // when nothing follows it.
    EXPECT_EQ(door_run().draft.ZIPCODE, mode == ANSI ? "62701-    " : "62701     ");
    EXPECT_EQ(door_run().draft.HPHONE, "312-321-4567");
    // Twelve dollars and the cents typed as 05 become one float, hence the comparison with a
    // tolerance.
    EXPECT_FLOAT_EQ(door_run().draft.TOTAL_DUE, 12.05F);
    EXPECT_EQ(door_run().draft.CK_ROUTING, "031234560");
    EXPECT_EQ(door_run().draft.CK_ACCTNO, "9876543210");
    EXPECT_EQ(door_run().draft.CK_SSNO, "123456789");
}

// The generator turns the parameter into the end of the test's name, as in
// EveryMode/PersonalAccount.LeavesTheDraftAsTyped/RIP.
INSTANTIATE_TEST_SUITE_P(EveryMode, PersonalAccount, ::testing::Values(ASCII, ANSI, RIP),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

TEST_F(CheckFormTest, AsciiAsksWithItsPromptsAndSendsNoEscapes) {
    start(ASCII);
    EXPECT_EQ(run(PERSONAL + IDENTITY), 0);
    std::string seen = caller_received();
    // Holds for the whole session, the identity step included, since it searches everything the
    // caller received.
    EXPECT_EQ(seen.find('\x1b'), std::string::npos);
    // A landmark such as the check number joins the field as first shown to the echo of what was
    // typed: six blanks, six backspaces, then 1234 over them. The fields left with a bare Enter
    // are matched only as they are offered.
    EXPECT_IN_ORDER(
        seen,
        {"Is this a [P]ersonal or [B]usiness checking account? P\r\n",
         "Is this a joint account? [y/N] \r\n",
         " First name : " + field_shown(ASCII, padded("JOHN", 20)),
         " Last name  : " + field_shown(ASCII, padded("SMITH", 20)),
         " Check No.: " + field_shown(ASCII, "      ") + "1234\r\n",
         " Addr     : " + field_shown(ASCII, padded("12 MAIN ST", 40)),
         " City     : " + field_shown(ASCII, padded("SPRINGFIELD", 30)),
         " State    : " + field_shown(ASCII, "IL"),
         " Zip      : " + field_shown(ASCII, "62701     "),
         " Daytime phone number : " + field_shown(ASCII, "312-321-4567"),
         " Please enter the dollar portion of this draft: $" + field_shown(ASCII, "    "),
         " Please enter the cents portion of this draft : ." + field_shown(ASCII, "00"),
         " Routing No. (9 digits and usually surrounded by marks similar to \xde|)" +
             field_shown(ASCII, std::string(9, ' ')),
         " Account No. (Make sure you don't include your Check No. in this number.)\r\n"
         "       " +
             field_shown(ASCII, std::string(18, ' ')),
         centred("Is all the information above correct ? [Y/n] : ", 72) + field_shown(ASCII, "Y")});
    // No joint holder asked for when the answer is not Y.
    EXPECT_EQ(seen.find("joint account holder"), std::string::npos);
}

TEST_F(CheckFormTest, AnsiAsksEveryQuestionOnThePromptLine) {
    start(ANSI);
    EXPECT_EQ(run(PERSONAL + IDENTITY), 0);
    std::string seen = caller_received();
    // The positions follow from the drawn check. On row 12 the text starts at column 4; its
    // 12-character label and the 40 of the payee reach column 55, and "    Amount:$" reaches 67.
    // The dollars therefore take columns 68 to 71, the point 72 and the cents 73 and 74, which is
    // where the two amount questions put their fields.
    EXPECT_IN_ORDER(
        seen,
        {"\x1b[1;37;44m" + std::string(80, ' '),
         goto_(6, 4) + " " + padded("JOHN", 20) + " " + padded("SMITH", 20),
         goto_(12, 4) + " Order of : " + padded("QUILL PAYMENTS INC", 40) + "    Amount:$    .",
         ansi_question("Is this a [P]ersonal or [B]usiness checking account? ", 21, 66, 1) +
             field_shown(ANSI, " "),
         ansi_question("Is this a joint account? [y/N] :  ", 21, 56, 1) + field_shown(ANSI, "N"),
         ansi_question("Please enter your first name", 6, 5, 20),
         ansi_question("Please enter your last name", 6, 26, 20),
         ansi_question("Please enter the check number for this transaction", 6, 70, 6) +
             field_shown(ANSI, "      "),
         ansi_question("Please enter your street address", 7, 5, 41),
         ansi_question("Please enter your city", 8, 5, 30),
         ansi_question("Please enter your state", 8, 37, 2),
         ansi_question("Please enter your zipcode", 8, 41, 10) + field_shown(ANSI, "62701-    "),
         ansi_question("Please enter your daytime phone number", 9, 5, 12),
         ansi_question("Please enter the dollar portion of this draft", 12, 68, 4),
         // The dollars redrawn right-aligned in their bar.
         goto_(12, 68) + "\x1b[37;40m    " + goto_(12, 68) + "  12",
         ansi_question("Please enter the cents portion of this draft", 12, 73, 2) +
             field_shown(ANSI, "00"),
         ansi_question("Routing No. (9 digits and usually surrounded by marks similar to \xde|)",
                       16, 14, 9),
         ansi_question("Account No. (Make sure you don't include your Check No. in this number.)",
                       16, 25, 18),
         ansi_question("Is all the information above correct ? [Y/n] :  ", 21, 64, 1) +
             field_shown(ANSI, "Y")});
}

TEST_F(CheckFormTest, RipSendsItsCommandsInOrder) {
    start(RIP);
    EXPECT_EQ(run(PERSONAL + IDENTITY), 0);
    std::string seen = caller_received();
    // The button command that carries a question's text, which follows it and ends with <>. Its
    // corners are base-36 pairs: 0K and 6O are 20 and 240, H8 and 7C are 620 and 264.
    const std::string plate = "!|Y00000100|1U0K6OH87C0000<>";
    // In RIP a bar starts the next command, so a bar inside text is sent with a backslash before
    // it, as in the routing question. The last part of a button, such as P^M, is what choosing it
    // sends: the letter and Enter, the same keys the script types. That is why one script serves
    // all three modes.
    EXPECT_IN_ORDER(
        seen,
        {"!|1C0A6GHI7K0\r\n!|c00|W00\r\n!|Y02000500\r\n!|@CK1YCheck No:\r\n",
         "!|@0X2O12 MAIN ST\r\n!|@0X34SPRINGFIELD\r\n!|@8234IL\r\n!|@8W3462701\r\n"
         "!|@0X3J312-321-4567\r\n!|@D12QDate\r\n!|@0V3YPay to the\r\n!|@0V4BOrder of:\r\n"
         "!|@DD4CAmount $ \r\n!|Y00000100\r\n!|@0X5K\xde\\||@3A5K\xde\\||@815K\xba\xfe\r\n"
         "!|=00000001\r\n!|L2Y4MD04M\r\n!|LF54OH04O\r\n!|L965SGY5S\r\n!|LE234GY34\r\n"
         "!|Y07000100|c01\r\n!|@3142QUILL PAYMENTS INC\r\n!|@E62K12/22/26\r\n!|@GB45.\r\n"
         "!|Y00000100\r\n!|1C0A6GHI7K0\r\n",
         "!|1B00000201EQ030E000F080100000F07000000\r\n"
         "!|1U0K6O8M7C0000<>Personal checking account<>P^M\r\n"
         "!|1U966OH77C0000<>Business checking account<>B^M\r\n!|###\r\n",
         "!|1P0A6G000\r\n!|1K\r\n",
         "!|1C0A6GHI7K0\r\n!|S0103|Y02000500|c00\r\n!|@0X28JOHN\r\n!|@5K28SMITH\r\n"
         "!|Y00000100|1U0K6O8M7C0000<>this is a Joint account<>J^M\r\n"
         "!|1U966OH77C0000<>No, this is a sole account<>N^M\r\n!|###\r\n",
         "!|1P0A6G000\r\n!|1K\r\n!|1B000002008G030E000F080100000F07000000\r\n",
         // The field cycle: window, plate, the field, the redraw.
         "!|w04060N0602|e\r\n" + plate +
             "Please enter your first name as shown on the account<>\r\n" +
             field_shown(RIP, padded("JOHN", 20)),
         "!|S0103|Y02000500|c00\r\n!|B0W2C5C2P|@0X28" + padded("JOHN", 20) + "\r\n",
         "!|w0P06180612|e\r\n" + plate +
             "Please enter your last name as shown on the account<>\r\n",
         "!|S0103|Y02000500|c00\r\n!|B5K2CA02Q|@5K28" + padded("SMITH", 20) + "\r\n",
         // The check number's plate comes before its window.
         plate + "Please enter the check number for this transaction<>\r\n!|w1U05220502|e\r\n" +
             field_shown(RIP, "      "),
         "!|S0103|Y02000500|c00\r\n!|BEM1XGP2C|@EP1Y1234  \r\n",
         "!|Y07000100|c01|@9657John Smith|Y02000500|c00\r\n",
         "!|w0407170712|e\r\n" + plate + "Please enter your street address<>\r\n",
         "!|B0V2Q9S33|@0X2O" + padded("12 MAIN ST", 40) + "\r\n",
         "!|w04080X0812|e\r\n" + plate + "Please enter your city<>\r\n",
         "!|B0W347K3H|@0X34" + padded("SPRINGFIELD", 30) + "\r\n",
         "!|w1008110812|e\r\n" + plate + "Please enter your state<>\r\n",
         "!|S0103|Y02000500|c00\r\n!|B80348G3H|@8234IL\r\n",
         "!|w14081D0812|e\r\n" + plate + "Please enter your zipcode<>\r\n",
         "!|S0103|Y02000500|c00\r\n!|B8W34B43H|@8W3462701     \r\n",
         "!|w04090F0912|e\r\n" + plate + "Please enter your daytime phone number<>\r\n",
         "!|B0W3I3K3V|@0X3J312-321-4567\r\n",
         "!|w1W0B200B12|e\r\n" + plate + "Please enter the dollar portion of this draft<>\r\n" +
             field_shown(RIP, "    "),
         "!|S0103|Y02000500|c00\r\n!|Y07000100|c01\r\n!|BF44AGB4N|@F444  12\r\n"
         "!|Y02000500|c00\r\n",
         "!|w220B240B12|e\r\n" + plate + "Please enter the cents portion of this draft<>\r\n" +
             field_shown(RIP, "00"),
         "!|S0103|Y02000500|c00\r\n!|Y07000100|c01\r\n!|BGG4AH44N|@GG4405\r\n!|Y02000500|c00\r\n",
         "!|w060E0E0E12|e\r\n" + plate +
             "Routing No. (9 digits and usually surrounded by marks similar to \xde\\|)<>\r\n",
         "!|B1C5G3C5U|@1C5F031234560\r\n",
         "!|w0H0E0Z0E12|e\r\n" + plate +
             "Account No. (Make sure you don't include your Check No. in this number.)<>\r\n" +
             field_shown(RIP, std::string(18, ' ')),
         "!|B3S5G805T|@3S5F9876543210        \r\n!|w0000000000\r\n",
         "!|1P0A6G000\r\n!|Y00000100|1B00000201EU030E000F080100000F07000000\r\n"
         "!|1U0K6O8M7C0000<>Yes, the above is correct<>Y^M\r\n"
         "!|1U966OH77C0000<>No, I wish to correct it<>N^M\r\n!|###\r\n" +
             field_shown(RIP, "Y")});
}

// ---------------------------------------------------------------------------
// The payee on the drawn RIP check.

int base36(const std::string& two) {
    // Takes digits and upper-case letters only. The pair 31 gives 3 * 36 + 1 = 109, and E6 gives
    // 14 * 36 + 6 = 510.
    auto digit = [](char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; };
    return digit(two[0]) * 36 + digit(two[1]);
}

struct PayeeCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    std::string payee;
    int font;  // the RIP font it is drawn in
};

class RipPayee : public CheckFormTest, public ::testing::WithParamInterface<PayeeCase> {};

// The payee line ends at x 468 and "Amount $" begins at x 481: the payee's
// text command, at its font's width (8 pixels a character for the 8 x 8
// bitmap font, at most 18 for the script font 7, at size 1), ends before both.
TEST_P(RipPayee, NeverRunsIntoTheAmount) {
    const PayeeCase& c = GetParam();
    door_run().site.payee_name = c.payee;
    start(RIP);
    EXPECT_EQ(run(PERSONAL + IDENTITY), 0);
    const std::string seen = caller_received();
    // Finds the payee by the x coordinate its text command starts with, 31 in base 36; a layout
    // that moves the payee has to change this search as well.
    const std::size_t at = seen.find("!|@31");
    ASSERT_NE(at, std::string::npos);
    // Looks backwards for the nearest font command, the one in force when the payee is drawn.
    const std::size_t font_at = seen.rfind("|Y", at);
    ASSERT_NE(font_at, std::string::npos);
    // After |Y come pairs for the font, the direction and the size, so in |Y07000100 the font is
    // 07 at offset 2 and the size 01 at offset 6.
    const int font = base36(seen.substr(font_at + 2, 2));
    const int size = base36(seen.substr(font_at + 6, 2));
    // Skips the three characters !|@ and the two coordinate pairs; the text then runs to the end
    // of the line.
    const std::size_t text_at = at + 7;
    const std::string text = seen.substr(text_at, seen.find("\r\n", text_at) - text_at);
    const int x = base36(seen.substr(at + 3, 2));
    const int advance = (font == 0 ? 8 : 18) * size;
    EXPECT_EQ(font, c.font);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(text, c.payee);
    // With x at 109, QUILL PAYMENTS INC has 18 characters and ends at 109 + 18 * 18 = 433. The 28
    // characters of the second case would reach 613 in the script font but end at 333 in the
    // bitmap font, and the longest payee of 40 ends at 429.
    EXPECT_LE(x + static_cast<int>(text.size()) * advance, 468) << text;
    // The date after it is in the script font again.
    const std::size_t date_at = seen.find("!|@E62K", at);
    ASSERT_NE(date_at, std::string::npos);
    // Guards against the payee's smaller font staying in force for what is drawn next.
    EXPECT_EQ(seen.substr(seen.rfind("|Y", date_at), 4), "|Y07");
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RipPayee,
    ::testing::Values(PayeeCase{"short", "QUILL PAYMENTS INC", 7},
                      PayeeCase{"about_its_line", "Harbourlight Online Services", 0},
                      PayeeCase{"the_longest_taken", std::string(40, 'W'), 0},
                      PayeeCase{"the_longest_mixed", "Harbourlight Online Services of Ohio Inc",
                                0}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------------------
// Joint and business accounts.

class JointAccount : public CheckFormTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(JointAccount, AsksTheJointHolderBeforeTheCaller) {
    Mode mode = GetParam();
    start(mode);
    // The joint button sends J, so that is the yes of the RIP form; the other two take Y.
    std::string yes = mode == RIP ? "J" : "Y";
    // Two answers more than a sole account: the holder's names come right after the joint question
    // and before the caller's own.
    EXPECT_EQ(run(keys({"P", yes, "JANE", "DOE", "", "", "1234", "", "", "", "", "", "12", "05",
                        "031234560", "9876543210", ""}) +
                  IDENTITY),
              0);
    EXPECT_EQ(door_run().draft.CK_ACCT, 'C');
    EXPECT_EQ(door_run().draft.CK_F_NAME2, padded("JANE", 20));
    EXPECT_EQ(door_run().draft.CK_L_NAME2, padded("DOE", 20));
    // Shows that the two extra answers met their own fields and did not push the later ones along.
    EXPECT_EQ(door_run().draft.CK_CK_NO, "1234");
    std::string seen = caller_received();
    switch (mode) {
        case ASCII:
            EXPECT_IN_ORDER(seen, {"Is this a joint account? [y/N] Y\r\n\r\n"
                                   "First name of joint account holder : ",
                                   "Last name of joint account holder  : ", " First name : "});
            break;
        case ANSI:
            EXPECT_IN_ORDER(
                seen, {ansi_question("Please enter joint account holder's First name", 5, 5, 20),
                       ansi_question("Please enter joint account holder's Last name", 5, 26, 20),
                       ansi_question("Please enter your first name", 6, 5, 20)});
            break;
        case RIP:
            // The blanks after the names fill them to 20 characters, 16 after JANE and 17 after
            // DOE. The last landmark is the window of the caller's own first name, which must come
            // after both.
            EXPECT_IN_ORDER(
                seen,
                {"!|w04050N0502|e\r\n!|Y00000100|1U0K6OH87C0000<>Please enter the joint "
                 "account holder's first name<>\r\n",
                 "!|B0V1X5D2C|@0X1VJANE" + std::string(16, ' ') + "\r\n",
                 "!|w0P05180502|e\r\n!|Y00000100|1U0K6OH87C0000<>Please enter the joint "
                 "account holder's last name<>\r\n",
                 "!|B5J1XA02C|@5K1VDOE" + std::string(17, ' ') + "\r\n", "!|w04060N0602|e\r\n"});
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, JointAccount, ::testing::Values(ASCII, ANSI, RIP),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

TEST_F(CheckFormTest, RipJointAnswerYMeansASoleAccount) {
    start(RIP);
    // The script holds no joint names. Were Y taken as yes here, the two empty answers would go to
    // the holder's names and every later answer to the wrong field.
    EXPECT_EQ(run(keys({"P", "Y", "", "", "1234", "", "", "", "", "", "12", "05", "031234560",
                        "9876543210", ""}) +
                  IDENTITY),
              0);
    EXPECT_EQ(caller_received().find("joint account holder's first name"), std::string::npos);
    EXPECT_EQ(door_run().draft.CK_F_NAME2, "");
}

class BusinessAccount : public CheckFormTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(BusinessAccount, OffersTheUsersCompanyAndNoJointQuestion) {
    Mode mode = GetParam();
    start(mode);
    // Set after the fixture's seeding and before run, so the form offers these values in place of
    // the seeded ones.
    door_run().draft.COMPANY = "ACME TOOLS";
    door_run().draft.FIRST_NAME = "MARY ANN";
    door_run().draft.LAST_NAME = "SMITH-JONES";
    // The RIP form asks no signer's names.
    std::string signer = mode == RIP ? "" : keys({"", ""});
    // The empty answer after B takes the offered company. Two more for the signer's names follow
    // in ASCII and ANSI only; in RIP they would be read as the check number and the address.
    EXPECT_EQ(run(keys({"B", ""}) + signer +
                  keys({"1234", "", "", "", "", "", "12", "05", "031234560", "9876543210", ""}) +
                  IDENTITY),
              0);
    EXPECT_EQ(door_run().draft.CK_ACCT, 'B');
    EXPECT_EQ(door_run().draft.CK_COMPANY, padded("ACME TOOLS", 40));
    std::string seen = caller_received();
    EXPECT_EQ(seen.find("joint account"), std::string::npos);
    switch (mode) {
        case ASCII:
            EXPECT_IN_ORDER(seen, {"Business name (as shown on check) : " +
                                       field_shown(ASCII, padded("ACME TOOLS", 40)),
                                   "First name of authorized signer : " +
                                       field_shown(ASCII, padded("MARY ANN", 20)),
                                   "Last name of authorized signer : ", " Check No.: "});
            // Left padded and in upper case; only the RIP form rewrites the names for its
            // signature.
            EXPECT_EQ(door_run().draft.FIRST_NAME, padded("MARY ANN", 20));
            break;
        case ANSI:
            EXPECT_IN_ORDER(
                seen,
                {ansi_question("Please enter your company name (as it appears on the check)", 5, 5,
                               41) +
                     field_shown(ANSI, padded("ACME TOOLS", 40)),
                 ansi_question(
                     "Please enter first name of person authorized to sign on this account", 6, 5,
                     20),
                 ansi_question(
                     "Please enter last name of person authorized to sign on this account", 6, 26,
                     20),
                 ansi_question("Please enter the check number for this transaction", 6, 70, 6)});
            EXPECT_EQ(door_run().draft.FIRST_NAME, padded("MARY ANN", 20));
            break;
        case RIP:
            EXPECT_IN_ORDER(
                seen, {"!|1P0A6G000\r\n!|1K\r\n!|1B000002008G030E000F080100000F07000000\r\n"
                       "!|w0405170502|e\r\n"
                       "!|Y00000100|1U0K6OH87C0000<>Business name (as shown on check)<>\r\n" +
                           field_shown(RIP, padded("ACME TOOLS", 40)),
                       "!|S0103|Y02000500|c00\r\n!|B0W1Y9Z2C|@0X1V" + padded("ACME TOOLS", 40) +
                           "\r\n!|Y00000100|1U0K6OH87C0000<>Please enter the check number",
                       // Not asked, still signed in proper case.
                       "!|Y07000100|c01|@9657Mary Ann Smith-jones|Y02000500|c00\r\n"});
            // These words belong to the RIP prompts for the first and last name, so their absence
            // shows that neither was asked.
            EXPECT_EQ(seen.find("as shown on the account"), std::string::npos);
            EXPECT_EQ(door_run().draft.FIRST_NAME, "Mary Ann");
            // Proper case raises a letter after a blank but not after a hyphen: MARY ANN becomes
            // Mary Ann, while SMITH-JONES becomes Smith-jones.
            EXPECT_EQ(door_run().draft.LAST_NAME, "Smith-jones");
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, BusinessAccount, ::testing::Values(ASCII, ANSI, RIP),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

// ---------------------------------------------------------------------------
// The amount.

class ForcedAmount : public CheckFormTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(ForcedAmount, SkipsBothAmountQuestionsAndShowsTheAmount) {
    Mode mode = GetParam();
    start(mode);
    EXPECT_EQ(
        run(keys({"P", "", "", "", "1234", "", "", "", "", "", "031234560", "9876543210", ""}) +
                IDENTITY,
            25.5F),
        0);
    EXPECT_FLOAT_EQ(door_run().draft.TOTAL_DUE, 25.5F);
    EXPECT_EQ(door_run().draft.CK_ROUTING, "031234560");
    std::string seen = caller_received();
    EXPECT_EQ(seen.find("dollar portion"), std::string::npos);
    EXPECT_EQ(seen.find("cents portion"), std::string::npos);
    if (mode == ANSI) {
        // The amount fills the seven columns from 68 to 74 that otherwise hold empty dollars, the
        // point and empty cents: a blank, 25.50 and a blank.
        EXPECT_NE(seen.find(goto_(12, 4) + " Order of : " + padded("QUILL PAYMENTS INC", 40) +
                            "    Amount:$ 25.50 "),
                  std::string::npos);
    }
    if (mode == RIP) {
        EXPECT_NE(seen.find("!|@E62K12/22/26\r\n!|@F944 25.50\r\n!|Y00000100\r\n"),
                  std::string::npos);
        // The single point is drawn only for an amount still to be typed; a forced amount brings
        // its own.
        EXPECT_EQ(seen.find("!|@GB45."), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ForcedAmount, ::testing::Values(ASCII, ANSI, RIP),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

struct AmountCase {
    // Raw keys, which may hold Enter or backspace; run gets them with a further Enter added by
    // keys.
    const char* dollars_keys;
    const char* cents_keys;
    float amount;
};

class TypedAmount : public CheckFormTest, public ::testing::WithParamInterface<AmountCase> {};

// Each case changes only the two amount answers. With 5 typed over 00 the cents field holds 50 and
// the amount is 12.50. The keys 12, two backspaces and 3 leave 3. In the case that starts with
// Enter, the empty field is refused and asked again, so the 7 still lands in the dollars. 9999 and
// 99 fill both fields to their widths of four and two.
TEST_P(TypedAmount, IsBuiltFromDollarsAndCents) {
    const AmountCase& c = GetParam();
    start(ASCII);
    EXPECT_EQ(run(keys({"P", "", "", "", "1234", "", "", "", "", "", c.dollars_keys, c.cents_keys,
                        "031234560", "9876543210", ""}) +
                  IDENTITY),
              0);
    EXPECT_FLOAT_EQ(door_run().draft.TOTAL_DUE, c.amount);
    // The script only completes when every later answer met its own field.
    EXPECT_EQ(door_run().draft.CK_ACCTNO, "9876543210");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedAmount,
    ::testing::Values(AmountCase{"12", "05", 12.05F},  // cents typed as two digits
                      AmountCase{"12", "5", 12.50F},   // one digit over "00" keeps the second 0
                      AmountCase{"0", "", 0.0F},       // nothing below zero, but zero is taken
                      AmountCase{"\r7", "", 7.0F},     // an empty dollars field is refused
                      AmountCase{"9999", "99", 9999.99F}, AmountCase{"12\b\b3", "", 3.0F}));

// ---------------------------------------------------------------------------
// Restarts.

class AccountKindAnswer : public CheckFormTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(AccountKindAnswer, OtherThanPOrBStartsThePassAgain) {
    Mode mode = GetParam();
    start(mode);
    // Lower-case letters arrive upper-cased.
    EXPECT_EQ(run(keys({"x"}) +
                  keys({"p", "", "", "", "1234", "", "", "", "", "", "12", "05", "031234560",
                        "9876543210", ""}) +
                  IDENTITY),
              0);
    EXPECT_EQ(door_run().draft.CK_ACCT, 'C');
    std::string all = caller_received();
    // Cut at the first confirmation, so that nothing sent afterwards, such as the identity step,
    // adds to the counts below.
    std::string seen = all.substr(0, all.find(confirmation_marker(mode)));
    const char* question = mode == RIP ? "<>Personal checking account<>P^M"
                                       : "Is this a [P]ersonal or [B]usiness checking account? ";
    // Once for the refused x and once for the p that is taken.
    EXPECT_EQ(count(seen, question), 2U);
    // The whole screen is drawn again for the second pass.
    const char* screen_start = mode == ASCII ? "\xc0" : mode == ANSI ? "\x1b[1;37;44m" : "!|1K|*";
    EXPECT_EQ(count(seen, screen_start), 2U);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, AccountKindAnswer, ::testing::Values(ASCII, ANSI, RIP),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

TEST_F(CheckFormTest, CheckNumberInsideTheAccountNumberSendsTheCallerBack) {
    start(ASCII);
    // The check number 1234 is the start of the account number 1234567890, which the form does not
    // accept. The second pass offers the earlier routing number, hence the empty answer there, but
    // dollars, cents and account number are typed again.
    EXPECT_EQ(
        run(keys({"P", "", "", "", "1234", "", "", "", "", "", "12", "05", "031234560",
                  "1234567890", ""}) +
            // The explanation's Enter, then a second pass with the check number kept.
            keys({"", "P", "", "", "", "", "", "", "", "", "", "12", "05", "", "9876543210", ""}) +
            IDENTITY),
        0);
    std::string seen = caller_received();
    // The order matters: the explanation first, then the account kind asked anew, then the check
    // number offered as 1234 with two blanks.
    EXPECT_IN_ORDER(seen, {"The account number you entered is [1234567890]",
                           "Is this a [P]ersonal or [B]usiness checking account? ",
                           " Check No.: " + field_shown(ASCII, "1234  ")});
    EXPECT_EQ(door_run().draft.CK_CK_NO, "1234");
    EXPECT_EQ(door_run().draft.CK_ACCTNO, "9876543210");
}

class ConfirmationNo : public CheckFormTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(ConfirmationNo, AsksEverythingAgainWithTheKeptValues) {
    Mode mode = GetParam();
    start(mode);
    std::string yes = mode == RIP ? "J" : "Y";
    // The first pass: a joint account, every value typed, then N.
    std::string first = keys({"P", yes, "JANE", "DOE", "", "", "1234", "", "", "", "", "", "12",
                              "05", "031234560", "9876543210", "N"});
    // The second pass: Enter wherever the field offers its value again.
    bool names_kept = mode == ANSI;
    // What a new pass still offers depends on the mode: ANSI keeps the joint holder's names and
    // ASCII the check number, while RIP keeps neither, so both are typed again there.
    bool check_kept = mode == ASCII;
    // The new account number avoids the check number: 4321, typed in ANSI and RIP, lies inside the
    // first pass's 9876543210, while 55555555 contains neither 1234 nor 4321.
    std::string second =
        keys({"P", yes, names_kept ? "" : "JANE", names_kept ? "" : "DOE", "", "",
              check_kept ? "" : "4321", "", "", "", "", "", "7", "", "", "55555555", ""});
    EXPECT_EQ(run(first + second + IDENTITY), 0);

    std::string seen = caller_received();
    std::size_t second_pass = seen.find(confirmation_marker(mode));
    ASSERT_NE(second_pass, std::string::npos);
    // Only what follows the first confirmation is searched, or the fields of the first pass could
    // satisfy the landmarks.
    std::string again = seen.substr(second_pass);

    const std::string blank20(20, ' ');
    std::string joint_first = field_shown(mode, names_kept ? padded("JANE", 20) : blank20);
    std::string check_no = field_shown(mode, check_kept ? "1234  " : "      ");
    // The fields in the order they are asked. Dollars, cents and account number start empty again
    // in every mode, while the routing number, the address and the phone number come back with
    // their values.
    std::vector<std::string> shown = {
        joint_first,
        field_shown(mode, names_kept ? padded("DOE", 20) : blank20),
        field_shown(mode, padded("JOHN", 20)),
        check_no,
        field_shown(mode, padded("12 MAIN ST", 40)),
        field_shown(mode, "312-321-4567"),
        field_shown(mode, "    "),                // dollars
        field_shown(mode, "00"),                  // cents
        field_shown(mode, "031234560"),           // routing number
        field_shown(mode, std::string(18, ' ')),  // account number
    };
    if (mode == RIP) {
        // The names were trimmed for the signature and are offered padded again.
        shown[2] = field_shown(mode, padded("John", 20));
    }
    EXPECT_IN_ORDER(again, shown);
    // The screen of the new pass is drawn with the values held by then.
    if (mode == ANSI) {
        // The address, ZIP code and phone number are already in the picture of the check before
        // their questions come round again.
        EXPECT_IN_ORDER(again, {goto_(7, 5) + padded("12 MAIN ST", 40), goto_(8, 41) + "62701-    ",
                                goto_(9, 5) + "312-321-4567"});
    }
    if (mode == RIP) {
        EXPECT_IN_ORDER(again, {"!|@0X2O" + padded("12 MAIN ST", 40) + "\r\n",
                                "!|@8W3462701     \r\n", "!|@0X28John\r\n!|@5K28Smith\r\n"});
    }

    EXPECT_EQ(door_run().draft.CK_CK_NO, check_kept ? "1234" : "4321");
    EXPECT_EQ(door_run().draft.CK_ACCTNO, "55555555");
    // Seven dollars typed and the offered 00 cents taken; nothing of the first pass's 12.05 is
    // left.
    EXPECT_FLOAT_EQ(door_run().draft.TOTAL_DUE, 7.0F);
    EXPECT_EQ(door_run().draft.CK_F_NAME2, padded("JANE", 20));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, ConfirmationNo, ::testing::Values(ASCII, ANSI, RIP),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

class IdentityAbort : public CheckFormTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(IdentityAbort, ReturnsOneWithNoAmount) {
    start(GetParam());
    EXPECT_EQ(run(PERSONAL + keys({"A"})), 1);
    EXPECT_FLOAT_EQ(door_run().draft.TOTAL_DUE, 0.0F);
    EXPECT_EQ(door_run().draft.CK_ACCTNO, "9876543210");
}

INSTANTIATE_TEST_SUITE_P(EveryMode, IdentityAbort, ::testing::Values(ASCII, ANSI, RIP),
                         [](const auto& info) { return std::string(mode_name(info.param)); });

TEST_F(CheckFormTest, EntryBlanksTheBankNumbersAndTheLicence) {
    start(ASCII);
    // Leftovers in the draft before the form starts. They are cleared once on entry and not on
    // each pass, since a second pass offers the routing number typed in the first.
    door_run().draft.CK_ROUTING = "999999999";
    door_run().draft.CK_ACCTNO = "123";
    door_run().draft.CK_DLNO = "ILX";
    // The routing number is offered with its value: the blanks of the entry step.
    EXPECT_EQ(run(PERSONAL + IDENTITY), 0);
    EXPECT_NE(caller_received().find("similar to \xde|)" + field_shown(ASCII, std::string(9, ' '))),
              std::string::npos);
    // The licence number is filled with 28 blanks, not emptied, so a test for an empty string
    // would not find it unset.
    EXPECT_EQ(door_run().draft.CK_DLNO, std::string(28, ' '));
}

}  // namespace
}  // namespace quill
