#include "screen/field_editor.h"
#include "drivers/driver_state.h"

#include <ostream>
#include <string>

#include "door/door_run.h"
#include "door/terminal_output.h"
#include "drivers/local_console.h"
#include "host/console/local_keyboard.h"
#include "model/door_session.h"
#include "model/fixed_text.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

using testing::DoorFixture;
using testing::NO_EXIT;
using testing::run_to_exit;

const std::string W = SGR_BRIGHT_WHITE;
const std::string L = "\x1b[1D";  // an ANSI step back

// Repeats a whole string. The editor moves back with one step per column, not with one sequence
// carrying a count.
std::string times(int n, const std::string& s) {
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Counts validator calls and also serves as the memory of reject_once, so a count left over from
// an earlier case would make that rule accept at once.
int rule_calls = 0;
// A rule returns 0 to accept the value; anything else sends the caller back to the field's start.
int accept_all(const char*) {
    ++rule_calls;
    return 0;
}
// Rejects the first value it sees.
int reject_once(const char*) {
    return ++rule_calls == 1 ? 1 : 0;
}
// Rejects a field that still holds a blank.
int reject_blanks(const char* text) {
    ++rule_calls;
    // Blanks count wherever they stand, so "12 " under the mask 999 is turned down until the third
    // digit is typed.
    return std::string(text).find(' ') == std::string::npos ? 0 : 1;
}

struct EditCase {
    const char* what;
    bool ansi;
    const char* mask;
    std::string initial;
    std::string keys;  // what the caller types
    FieldValidator rule;
    std::string value;  // the field afterwards
    std::string sent;   // everything the caller received
    int rule_calls;
};

// GoogleTest finds this function by its name and argument type, and prints the case's description
// instead of its raw bytes when a test fails.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.what;
}

class EditFieldTest : public DoorFixture, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditFieldTest, KeysGiveValueAndEcho) {
    const EditCase& c = GetParam();
    remote_session(c.ansi);
    // The field has room for 40 characters, more than any mask in the table, so it is the starting
    // value and the mask that limit the typing.
    FixedText<40> value(c.initial);
    rule_calls = 0;
    // Cleared once the session is set up, so that the comparison covers only what the edit itself
    // sends.
    clear_received();
    caller_sends(c.keys);
    EXPECT_EQ(run_to_exit([&] { edit_field(value, c.mask, c.rule); }), NO_EXIT) << c.what;
    EXPECT_EQ(std::string(value.c_str()), c.value) << c.what;
    EXPECT_EQ(caller_received(), c.sent) << c.what;
    EXPECT_EQ(rule_calls, c.rule_calls) << c.what;
    EXPECT_TRUE(driver_state().console.cursor_visible) << c.what;
}

const std::string PHONE_SHOWN = "   -   -    ";
// One shorter than the mask of twenty A, to show that the field's own length ends the typing: the
// twentieth letter is dropped.
const std::string BLANKS_19(19, ' ');

// The editor first sends the colour (ANSI only), then the field with its literals, then steps back
// to the start. Typing 12345, backspace, 67 under the phone mask sends 123-45, then back, blank,
// back to wipe the 5, then 67 and the dash that follows a full group. Right moves by sending the
// character under the cursor again, so three of them over 555-010-4477 send "555-". Delete there
// closes up the digits around the dash, sends the remaining "104-477 " and steps back 8 columns. A
// rejected value is kept, and the cursor returns over just the columns it had passed.
INSTANTIATE_TEST_SUITE_P(
    Masks, EditFieldTest,
    ::testing::Values(
        EditCase{"phone: ten digits jump both dashes, an eleventh is ignored", true, "999-999-9999",
                 std::string(12, ' '), "55501044779\r", accept_all, "555-010-4477",
                 W + PHONE_SHOWN + times(12, L) + "555-010-4477\r\n", 1},
        EditCase{"phone: backspace after the fifth digit blanks it", true, "999-999-9999",
                 std::string(12, ' '), "12345\b678901\r", accept_all, "123-467-8901",
                 W + PHONE_SHOWN + times(12, L) + "123-45\b \b67-8901\r\n", 1},
        EditCase{"phone: backspace just after a dash steps over it (ANSI)", true, "999-999-9999",
                 std::string(12, ' '), "123\b4\r", accept_all, "124-   -    ",
                 W + PHONE_SHOWN + times(12, L) + "123-" + L + "\b \b4-\r\n", 1},
        EditCase{"phone: backspace just after a dash steps over it (ASCII)", false, "999-999-9999",
                 std::string(12, ' '), "123\b4\r", accept_all, "124-   -    ",
                 PHONE_SHOWN + std::string(12, '\b') + "123-\b\b \b4-\r\n", 1},
        EditCase{"phone: backspace at the start does nothing", true, "999-999-9999",
                 std::string(12, ' '), "\b\b7\r", accept_all, "7  -   -    ",
                 W + PHONE_SHOWN + times(12, L) + "7\r\n", 1},
        EditCase{"twenty A over nineteen blanks: a digit and the hyphen are dropped", true,
                 "AAAAAAAAAAAAAAAAAAAA", BLANKS_19, "O'NEIL-7SMITH\r", accept_all,
                 "O'NEILSMITH" + std::string(8, ' '),
                 W + BLANKS_19 + times(19, L) + "O'NEILSMITH\r\n", 1},
        EditCase{"twenty A over nineteen blanks takes nineteen characters", true,
                 "AAAAAAAAAAAAAAAAAAAA", BLANKS_19, "ABCDEFGHIJKLMNOPQRST\r", accept_all,
                 "ABCDEFGHIJKLMNOPQRS", W + BLANKS_19 + times(19, L) + "ABCDEFGHIJKLMNOPQRS\r\n",
                 1},
        EditCase{"A accepts blank, apostrophe, colon, semicolon, full stop", true, "aaaaaa",
                 "      ", " ':;.,\r", accept_all, " ':;. ",
                 W + "      " + times(6, L) + " ':;.\r\n", 1},
        EditCase{"mask A over N: Enter keeps N", true, "A", "N", "\r", accept_all, "N",
                 W + "N" + L + "\r\n", 1},
        EditCase{"mask A over N: Y replaces it", true, "A", "N", "Y\r", accept_all, "Y",
                 W + "N" + L + "Y\r\n", 1},
        EditCase{"X takes any printable key, control keys are dropped", false, "XXXX", "    ",
                 "1\x1b\x7f\t#~\r", accept_all, "1#~ ", "    \b\b\b\b1#~\r\n", 1},
        EditCase{"a leading literal is passed over and kept", true, "(999)999-9999",
                 std::string(13, ' '), "8005551212\r", accept_all, "(800)555-1212",
                 W + "(   )   -    " + times(13, L) + "(800)555-1212\r\n", 1},
        EditCase{"a trailing literal is not echoed by typing", true, "99%", "   ", "12\r",
                 accept_all, "12%", W + "  %" + times(3, L) + "12\r\n", 1},
        EditCase{"a rejected value is edited again from the field's start (ASCII)", false, "999",
                 "   ", "12\r345\r", reject_blanks, "345", "   \b\b\b12\b\b345\r\n", 2},
        EditCase{"a rejected value is edited again from the field's start (ANSI)", true, "(99)",
                 "    ", "1\r23\r", reject_blanks, "(23)",
                 W + "(  )" + times(4, L) + "(1" + times(2, L) + "(23\r\n", 2},
        EditCase{"a rejected value keeps what was typed", true, "999", "   ", "123\r9\r",
                 reject_once, "923", W + "   " + times(3, L) + "123" + times(3, L) + "9\r\n", 2},
        // The caller's terminal keys: each sequence is one key, no byte of it is typed.
        EditCase{"Right twice then a letter types over the third", true, "AAAAAA", "JOHN  ",
                 "\x1b[C\x1b[CA\r", accept_all, "JOAN  ", W + "JOHN  " + times(6, L) + "JOA\r\n",
                 1},
        EditCase{"End goes past the text, so typing appends", true, "AAAAAA", "JOHN  ",
                 "\x1b[FNY\r", accept_all, "JOHNNY", W + "JOHN  " + times(6, L) + "JOHNNY\r\n", 1},
        EditCase{"End as SS3 and Home as CSI 1 ~", true, "AAAAAA", "JOHN  ", "\x1bOF\x1b[1~X\r",
                 accept_all, "XOHN  ", W + "JOHN  " + times(6, L) + "JOHN" + times(4, L) + "X\r\n",
                 1},
        EditCase{"Home returns to the field's start", true, "AAAAAA", "      ", "AB\x1b[HC\r",
                 accept_all, "CB    ", W + "      " + times(6, L) + "AB" + times(2, L) + "C\r\n",
                 1},
        EditCase{"Left steps back without erasing", true, "AAAAAA", "JOHN  ",
                 "\x1b[F\x1b[D\x1b[DX\r", accept_all, "JOXN  ",
                 W + "JOHN  " + times(6, L) + "JOHN" + L + L + "X\r\n", 1},
        EditCase{"Delete takes out the character under the cursor", true, "AAAAAA", "JOHN  ",
                 "\x1b[C\x1b[3~\r", accept_all, "JHN   ",
                 W + "JOHN  " + times(6, L) + "J" + "HN   " + times(5, L) + "\r\n", 1},
        EditCase{"Delete shifts only the placeholders, the dashes stay", true, "999-999-9999",
                 "555-010-4477", "\x1b[C\x1b[C\x1b[C\x1b[3~\r", accept_all, "555-104-477 ",
                 W + "555-010-4477" + times(12, L) + "555-" + "104-477 " + times(8, L) + "\r\n", 1},
        EditCase{"Left and Right jump the dashes (ASCII steps back with BS)", false, "999-999-9999",
                 "555-010-4477", "\x1b[C\x1b[C\x1b[C\x1b[D9\r", accept_all, "559-010-4477",
                 "555-010-4477" + std::string(12, '\b') + "555-\b\b9-\r\n", 1},
        EditCase{"Left at the start and Right at the end do nothing", true, "AA", "NY",
                 "\x1b[D\x1b[C\x1b[C\x1b[CZ\r", accept_all, "NY", W + "NY" + L + L + "NY\r\n", 1},
        EditCase{"DEL is backspace", true, "AAAAAA", "      ", "JOE\x7fY\r", accept_all, "JOY   ",
                 W + "      " + times(6, L) + "JOE\b \bY\r\n", 1},
        EditCase{"other keys' sequences are dropped whole", true, "XXXXXX", "      ",
                 "\x1b[A\x1b[B\x1b[5~\x1bOP\x1b[1;5A\x1bxQ\x1b[2;3;4;5;6;7;8;9;10;11;12;13m\r",
                 accept_all, "Q     ", W + "      " + times(6, L) + "Q\r\n", 1},
        EditCase{"a broken sequence takes the byte that broke it", true, "XXXX", "    ",
                 "\x1b[1\x01Q\r", accept_all, "Q   ", W + "    " + times(4, L) + "Q\r\n", 1}));

// Each test counts its own rule calls, whichever test ran before it.
class FieldEditorTest : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        rule_calls = 0;
    }
};

TEST_F(FieldEditorTest, ResendsTheTypingColourAfterAStatusKey) {
    remote_session(true);
    attach_keyboard();
    keyboard.type("1");
    // Redrawing the status line changes the current colour, so the editor has to send its own
    // colour again before it echoes the 2. The Home key itself must neither move the cursor nor
    // enter the field.
    keyboard.keys.push_back(PCKEY_HOME);  // redraws the status line
    keyboard.type("2\r");
    FixedText<3> value("  ");
    clear_received();
    EXPECT_EQ(run_to_exit([&] { edit_field(value, "99", accept_all); }), NO_EXIT);
    EXPECT_EQ(std::string(value.c_str()), "12");
    EXPECT_EQ(caller_received(), W + "  " + L + L + "1" + W + "2\r\n");
}

TEST_F(FieldEditorTest, AfterTheSysopsShellTheFieldGoesOnWhereTheCallerWas) {
    // Two digits of a phone number, the sysop's F5 (a shell that cannot start
    // here), then the rest: the screen comes again, the field is shown as it
    // was, the cursor goes back over what was typed, past the dash, and the
    // shell's return is no Enter.
    remote_session(true);
    attach_keyboard();
    keyboard.type("2173");
    keyboard.keys.push_back(PCKEY_F5);
    keyboard.type("214567\r");
    FixedText<12> value("            ");
    int redraws = 0;
    clear_received();
    EXPECT_EQ(run_to_exit([&] {
                  edit_field(value, "999-999-9999", accept_all, [&] {
                      ++redraws;
                      put_text("<screen>");
                  });
              }),
              NO_EXIT);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(rule_calls, 1);
    EXPECT_EQ(std::string(value.c_str()), "217-321-4567");
    const std::string sent = caller_received();
    const std::string again = "<screen>" + W + "217-3  -    " + times(12, L) + "217-3";
    ASSERT_NE(sent.find(again), std::string::npos) << sent;
    EXPECT_EQ(sent.substr(sent.find(again) + again.size()), "21-4567\r\n");
}

TEST_F(FieldEditorTest, ValueLongerThanItsMaskIsEditedOnlyUnderTheMask) {
    // A value longer than its mask: only the mask's positions are shown and edited.
    remote_session(true);
    // The mask covers two of the six characters. Its dash replaces the B as soon as the field is
    // shown, Z replaces the A, and CDEF stays in the value without being sent.
    FixedText<6> value("ABCDEF");
    caller_sends("Z\r");
    clear_received();
    EXPECT_EQ(run_to_exit([&] { edit_field(value, "A-", accept_all); }), NO_EXIT);
    EXPECT_EQ(std::string(value.c_str()), "Z-CDEF");
    EXPECT_EQ(caller_received(), W + "A-" + L + L + "Z\r\n");
}

struct PadCase {
    std::string in;
    unsigned width;
    std::string out;
};

TEST(PadField, CutsOrFills) {
    const PadCase cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", 20, "ABCDEFGHIJKLMNOPQRST"},
        {"", 3, "   "},
        {"NY", 2, "NY"},
        {"NY", 5, "NY   "},
    };
    for (const PadCase& c : cases) {
        // The buffer is wider than any width asked for, so both cutting and filling come from
        // pad_field and not from the text's own limit.
        FixedText<30> t(c.in);
        pad_field(t, c.width);
        EXPECT_EQ(std::string(t.c_str()), c.out) << c.in << " to " << c.width;
    }
}

TEST(PadField, StaysInsideTheBuffer) {
    // Ten characters are asked for but four fit, so the filling must stop after two blanks.
    FixedText<4> t("AB");
    pad_field(t, 10);
    EXPECT_EQ(std::string(t.c_str()), "AB  ");
}

class FieldBeepTest : public DoorFixture {
protected:
    // Runs f and returns how far the fixture's clock moved meanwhile. A sound is recognised by the
    // time spent waiting for it, so 0 means that none was played.
    int64_t ms_taken(void (*f)()) {
        const int64_t before = clock_.monotonic_ms();
        f();
        return clock_.monotonic_ms() - before;
    }
};

TEST_F(FieldBeepTest, LocalModeWithoutPageBellIsSilent) {
    local_session();
    // The page bell setting governs the local sound only; the bell byte depends on there being a
    // remote caller. With neither, the beep does nothing at all.
    door_run().session.page_bell = false;
    clear_received();
    EXPECT_EQ(ms_taken(field_beep), 0);
    EXPECT_EQ(caller_received(), "");
}

TEST_F(FieldBeepTest, CallerGetsTheBellAndThePageBellSoundsLocally) {
    remote_session(true);
    door_run().session.page_bell = false;
    clear_received();
    // Sending the bell byte takes no waiting; only the local tones do.
    EXPECT_EQ(ms_taken(field_beep), 0);
    EXPECT_EQ(caller_received(), "\x07");

    door_run().session.page_bell = true;
    clear_received();
    // Two tones of three clock ticks each.
    EXPECT_GE(ms_taken(field_beep), 2 * 2 * 55);
    EXPECT_EQ(caller_received(), "\x07");
}

TEST_F(FieldBeepTest, PageBellInLocalModeSendsNothing) {
    local_session();
    door_run().session.page_bell = true;
    clear_received();
    // The tones are still played and take time, but with no remote caller the bell byte must not
    // be sent.
    EXPECT_GT(ms_taken(field_beep), 0);
    EXPECT_EQ(caller_received(), "");
}

}  // namespace
}  // namespace quill
