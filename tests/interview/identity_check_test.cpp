/*
 * Plays a caller through verify_identity and checks which documents are asked for, what ends up in
 * the draft and what each terminal mode sends. start() sets the mode, the site's requirement and
 * the draft; run() queues a script of answers and returns the result. The tests then read the
 * draft and the received bytes. Both sides work on the same door_run(), so a test that wants other
 * draft values sets them after start() and before run(). Counting landmark texts tells how often a
 * question came up, and longer expected bodies fix the layout.
 */
#include "interview/identity_check.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_run.h"
#include "model/draft_record.h"
#include "model/site_settings.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

enum Mode { ASCII, ANSI, RIP };

std::string centred(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text.substr(0, width);
    // "By supplying us with your" has 25 characters: in 78 columns it gets 26 blanks before and 27
    // after, in 66 columns 20 and 21.
    std::size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + text + std::string(width - text.size() - left, ' ');
}

std::size_t count(const std::string& haystack, const std::string& needle) {
    std::size_t n = 0;
    // The search goes on behind each match, so matches do not overlap. The needle must not be
    // empty, or the position would never advance.
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

// What each terminal mode sends when it asks for a document.
struct Landmarks {
    const char* question;  // once per document question
    const char* licence;
    const char* social;
};

Landmarks landmarks(Mode mode, char setting) {
    // B, D and S leave the caller nothing to choose, so the question only offers to continue. Any
    // other letter, E or an unknown one, offers the choice of document.
    bool either = setting != 'B' && setting != 'D' && setting != 'S';
    switch (mode) {
        case ASCII:
            return {
                either ? " Please enter [D]rivers Lic., [S]oc. Sec. or [A]bort: "
                       : " [C]ontinue or [A]bort: ",
                "State Driver's License was issued in: ", "Social Security # (ie: 999-99-9999) : "};
        case ANSI:
            // The column at the end is where the answer is typed: the text starts in column 8, so
            // 52 characters lead to column 60 and the shorter question's 40 to column 48.
            return {either ? "     Choose [D]rivers Lic., [S]oc. Sec. or [A]bort: \x1b[21;60H"
                           : "                 [C]ontinue or [A]bort: \x1b[21;48H",
                    "State Driver's License was issued in: \x1b[21;46H",
                    " Social Security # (ie: 999-99-9999) :\x1b[21;51H"};
        case RIP:
            // The Abort button stands for the question here because it is the same whatever the
            // setting.
            return {"!|1UC86OH87C0000<>Abort!<>A^M|###\r\n",
                    "!|1U0K6OH87C0000<>State Driver's License was issued in :\\\r\n",
                    "!|1U0K6OH77C0000<>Social Security Number :\\\r\n"};
    }
    // The three modes have all returned above; this only gives the function a value on its last
    // path.
    return {};
}

// The stored licence is 28 wide: two letters of state, then the number blank-filled to 26.
const std::string BLANK_LICENCE(28, ' ');
const std::string LICENCE = "ILN1357924" + std::string(18, ' ');

class IdentityTest : public testing::DoorFixture {
protected:
    // The draft as the check form hands it over.
    void start(Mode mode, char setting) {
        // RIP needs both flags, ANSI the first alone.
        remote_session(mode != ASCII, mode == RIP);
        door_run().site.id_requirement = setting;
        // Offered as the state of issue, so a bare Enter in the scripts accepts IL.
        door_run().draft.STATE = "IL";
        door_run().draft.CK_DLNO = BLANK_LICENCE;
        // Not zero, so that a cleared amount can be told from an untouched one.
        door_run().draft.TOTAL_DUE = 25.5F;
    }
    int run(const std::string& keys) {
        caller_sends(keys);
        int result = -1;
        // A script with too few answers ends the door instead of returning, and the message then
        // shows how far the dialogue got.
        EXPECT_EQ(testing::run_to_exit([&] { result = verify_identity(); }), testing::NO_EXIT)
            << "the script ran out: " << caller_received();
        return result;
    }
};

struct DocumentCase {
    const char* what;
    Mode mode;
    char setting;
    // One answer for each question in turn, each closed by Enter. A script has to match the
    // questions exactly, repeated ones included.
    const char* keys;
    // Goes up by one for each answer that names no document when the caller has the choice.
    int questions;  // document questions asked
    bool licence;   // licence asked
    bool social;    // social security number asked
};

void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.what;
}

// First row: C is no document, so the question returns; D picks the licence, the bare Enter takes
// IL, the number follows and Y confirms. Under D, S or B the answer chooses nothing: S under
// setting D still leads to the licence, and X under B to both documents. The number is stored as
// nine digits whether or not dashes were typed, and a small y confirms as well.
const DocumentCase DOCUMENT_CASES[] = {
    {"E, C is no document", ASCII, 'E', "C\rD\r\rN1357924\rY\r", 2, true, false},
    {"E, Enter alone asks again", RIP, 'E', "\rD\r\rN1357924\rY\r", 2, true, false},
    {"E, the SSN only", ANSI, 'E', "S\r123-45-6789\rY\r", 1, false, true},
    {"D answered S", ANSI, 'D', "S\r\rN1357924\rY\r", 1, true, false},
    {"D answered C", ASCII, 'D', "C\r\rN1357924\rY\r", 1, true, false},
    {"S answered D", ANSI, 'S', "D\r123456789\rY\r", 1, false, true},
    {"B asks both", RIP, 'B', "C\r\rN1357924\r123456789\rY\r", 1, true, true},
    {"B with any answer", ASCII, 'B', "X\r\rN1357924\r123456789\ry\r", 1, true, true},
    {"an unknown setting is E", ASCII, 'Q', "C\rS\r123456789\rY\r", 2, false, true},
};

class IdentityDocumentTest : public IdentityTest,
                             public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(IdentityDocumentTest, AsksTheDocumentsTheSettingDemands) {
    const DocumentCase& c = GetParam();
    start(c.mode, c.setting);
    EXPECT_EQ(run(c.keys), 0);

    std::string sent = caller_received();
    Landmarks l = landmarks(c.mode, c.setting);
    // A question asked too often or too rarely fails here even if the draft comes out right.
    EXPECT_EQ(count(sent, l.question), static_cast<std::size_t>(c.questions)) << sent;
    EXPECT_EQ(count(sent, l.licence), c.licence ? 1U : 0U) << sent;
    EXPECT_EQ(count(sent, l.social), c.social ? 1U : 0U) << sent;
    if (c.licence && c.social) {
        EXPECT_LT(sent.find(l.licence), sent.find(l.social));
    }

    // ANSI blanks both documents at its question; the others leave what was there.
    EXPECT_EQ(door_run().draft.CK_DLNO.view(), c.licence ? LICENCE : BLANK_LICENCE);
    // start() puts nothing into the social security number, so outside ANSI an unasked one is
    // still empty.
    std::string untouched_ssn = c.mode == ANSI ? std::string(9, ' ') : "";
    EXPECT_EQ(door_run().draft.CK_SSNO.view(), c.social ? "123456789" : untouched_ssn);
    // Going through to the end leaves the amount alone; only the abort clears it.
    EXPECT_FLOAT_EQ(door_run().draft.TOTAL_DUE, 25.5F);
}

INSTANTIATE_TEST_SUITE_P(Table, IdentityDocumentTest, ::testing::ValuesIn(DOCUMENT_CASES));

class IdentityModeTest : public IdentityTest, public ::testing::WithParamInterface<Mode> {};

TEST_P(IdentityModeTest, AbortClearsTheAmount) {
    start(GetParam(), 'B');
    // A value from before the question, to show whether aborting touches it. It has to follow
    // start().
    door_run().draft.CK_SSNO = "987654321";
    EXPECT_EQ(run("A\r"), 1);
    EXPECT_FLOAT_EQ(door_run().draft.TOTAL_DUE, 0.0F);
    std::string sent = caller_received();
    EXPECT_EQ(count(sent, landmarks(GetParam(), 'B').question), 1U) << sent;
    EXPECT_EQ(count(sent, landmarks(GetParam(), 'B').licence), 0U);
    // The word belongs to the closing question, which an abort must not reach.
    EXPECT_EQ(count(sent, "completely"), 0U);
    // ANSI is left out because it blanks both documents when it asks, before the A is read.
    if (GetParam() != ANSI) {
        EXPECT_EQ(door_run().draft.CK_SSNO.view(), "987654321");
    }
}

// A final answer other than Y shows the whole screen again; ASCII keeps the
// document of the earlier pass, ANSI and RIP drop it.
TEST_P(IdentityModeTest, RepeatAfterNoKeepsEarlierDocumentsOnlyInAscii) {
    const Mode mode = GetParam();
    start(mode, 'E');
    // First pass: D, the offered state, the number, then N at the closing question. Second pass:
    // S, the social security number, then Y.
    EXPECT_EQ(run("D\r\rN1357924\rN\rS\r123456789\rY\r"), 0);
    // What the second pass leaves of the licence: ASCII the full text, ANSI 28 blanks, RIP
    // nothing.
    const std::string licence_after = mode == ASCII ? LICENCE : mode == ANSI ? BLANK_LICENCE : "";
    EXPECT_EQ(door_run().draft.CK_DLNO.view(), licence_after);
    EXPECT_EQ(door_run().draft.CK_SSNO.view(), "123456789");
    std::string sent = caller_received();
    EXPECT_EQ(count(sent, "(1) You are initiating this transaction"), 2U);
    EXPECT_EQ(count(sent, "completely"), 2U);
    // Each document was asked for in one pass only, although the screen and the closing question
    // appeared twice.
    EXPECT_EQ(count(sent, landmarks(mode, 'E').licence), 1U);
    EXPECT_EQ(count(sent, landmarks(mode, 'E').social), 1U);
}

INSTANTIATE_TEST_SUITE_P(Modes, IdentityModeTest, ::testing::Values(ASCII, ANSI, RIP));

TEST_F(IdentityTest, RefusedValuesAreTypedOverInPlace) {
    start(ASCII, 'B');
    // Replaces the IL of start(), so that the state offered is itself one the rule refuses.
    door_run().draft.STATE = "XY";
    // XY is no state, N1234567 counts up, an untouched SSN field is blank.
    EXPECT_EQ(run("C\r\rIN\rN1234567\rN1357924\r\r123456789\rY\r"), 0);
    EXPECT_EQ(door_run().draft.CK_DLNO.view(), "INN1357924" + std::string(18, ' '));
    EXPECT_EQ(door_run().draft.CK_SSNO.view(), "123456789");
    std::string sent = caller_received();
    EXPECT_NE(sent.find("State Driver's License was issued in: XY"), std::string::npos) << sent;
    EXPECT_NE(sent.find("   -  -    "), std::string::npos) << "the SSN field starts blank";
}

TEST_F(IdentityTest, AsciiScreenShowsThePhraseAndTheStatements) {
    start(ASCII, 'B');
    // Aborting at once ends the run at the first question, so no document has to be entered to see
    // this screen.
    EXPECT_EQ(run("A\r"), 1);
    // Searched for as one string, so nothing may come between the phrase, the statements and the
    // question.
    std::string body = centred("By supplying us with your", 78) + "\r\n" +
                       centred("driver's license and social security number", 78) + "\r\n" +
                       centred("you are securing this transaction and", 78) + "\r\n" +
                       std::string(78, ' ') + "\r\n" +
                       "(1) You are initiating this transaction\r\n"
                       "(2) You are at least 18 years of age or older\r\n"
                       "(3) This is your account and/or you are an authorized user of this "
                       "account\r\n"
                       "(4) You are authorizing your bank to honor this Draft/EFT of the amount\r\n"
                       "    you have authorized above.\r\n"
                       "\r\n\r\n"
                       " [C]ontinue or [A]bort: ";
    std::string sent = caller_received();
    EXPECT_NE(sent.find(body), std::string::npos) << sent;
    EXPECT_EQ(sent.find('\x1b'), std::string::npos);
}

TEST_F(IdentityTest, AnsiScreenPlacesTheStatementsAndTheQuestion) {
    // The phrase follows the setting: D names the licence alone, B joins both documents with
    // "and", E with "or".
    start(ANSI, 'D');
    EXPECT_EQ(run("A\r"), 1);
    // The phrase is centred in the box but the statements start at its left edge. At the end one
    // blank in other colours paints the input field, and the cursor is set back onto it.
    std::string body =
        "\x1b[3;8H" + centred("You Have Elected To Pay By Draft/EFT", 66) + "\x1b[8;8H" +
        centred("By supplying us with your", 66) + "\x1b[9;8H" +
        centred("driver's license number", 66) + "\x1b[10;8H" +
        centred("you are securing this transaction and ", 66) + "\x1b[11;8H" +
        centred("confirming the following statements", 66) +
        "\x1b[12;8H(1) You are initiating this transaction"
        "\x1b[13;8H(2) You are at least 18 years of age or older"
        "\x1b[14;8H(3) This is your account or you are authorized to use this "
        "account"
        "\x1b[15;8H(4) You are authorizing your bank to honor this Draft/EFT of"
        "\x1b[16;8H    the amount you have authorized above." +
        "\x1b[21;8H\x1b[0;30;47m" + std::string(66, ' ') + "\x1b[21;8H" +
        "                 [C]ontinue or [A]bort: " + "\x1b[21;48H\x1b[37;40m \x1b[21;48H";
    std::string sent = caller_received();
    EXPECT_NE(sent.find(body), std::string::npos) << sent;
}

TEST_F(IdentityTest, RipSendsTheTextLinesButtonsAndPlates) {
    start(RIP, 'E');
    // This script passes through the screen, both licence fields and the closing question, so the
    // four blocks below all turn up in one run.
    EXPECT_EQ(run("D\r\rN1357924\rY\r"), 0);
    std::string statements =
        "!|c0E|W00\r\n"
        "!|@1E20" +
        centred("By supplying us with your", 66) + "\r\n" + "!|@1E2G" +
        centred("driver's license or social security number", 66) + "\r\n" + "!|@1E2W" +
        centred("you are securing this transaction and", 66) + "\r\n" + "!|@1E3C" +
        centred("confirming the following statements", 66) + "\r\n" +
        "!|@1E3S(1) You are initiating this transaction\r\n"
        "!|@1E48(2) You are at least 18 years of age or older\r\n"
        "!|@1E4O(3) This is your account or you are authorized to use this account\r\n"
        "!|@1E54(4) You are authorizing your bank to honor this Draft/EFT of\r\n"
        "!|@1E5K    the amount you have authorized above.\r\n"
        "!|1C0A6GHI7K0\r\n"
        "!|1P0A6G000\r\n"
        "!|1B00000201EQ030E000F080100000F07000000\r\n"
        "!|1U0K6O5K7C0000<>Driver's License #<>D^M\r\n"
        "!|1U6E6OBE7C0000<>Social Security #<>S^M\r\n"
        "!|1UC86OH87C0000<>Abort!<>A^M|###\r\n";
    std::string plates =
        "!|1K\r\n"
        "!|1P0A6G000\r\n"
        "!|1B000002008G030E000F080300000F07000000\r\n"
        "!|Y00000100\r\n"
        "!|1U0K6OH87C0000<>State Driver's License was issued in :\\\r\n"
        "    <>|w1M0V1N0V00|e\r\n";
    std::string number_plate =
        "!|1U0K6OH87C0000<>Driver's License No. (ex: N1234567) :\\\r\n"
        "                             <>!|w190V1Z0V00|e\r\n";
    // The No button sends a bare Enter. That is enough, because anything but Y counts as no.
    std::string final_question =
        "!|w0000000000\r\n"
        "!|1P0A6G000\r\n"
        "!|1B00000201EQ030E000F080100000F07000000\r\n"
        "!|1U0K6O8M7C0000<>Yes, I answered completely<>Y^M\r\n"
        "!|1U966OH77C0000<>No, I didn't<>^M\r\n"
        "!|###\r\n";
    std::string sent = caller_received();
    std::size_t a = sent.find(statements);
    std::size_t b = sent.find(plates);
    std::size_t c = sent.find(number_plate);
    std::size_t d = sent.find(final_question);
    // Checked before the order: a block that was not found has the position npos, which would make
    // the comparisons below meaningless.
    ASSERT_NE(a, std::string::npos) << sent;
    ASSERT_NE(b, std::string::npos) << sent;
    ASSERT_NE(c, std::string::npos) << sent;
    ASSERT_NE(d, std::string::npos) << sent;
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_EQ(sent.substr(sent.size() - 6), "!|1K\r\n");
}

}  // namespace
}  // namespace quill
