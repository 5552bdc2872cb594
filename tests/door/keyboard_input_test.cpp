#include "door/keyboard_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "host/console/local_keyboard.h"
#include "host/os/idle.h"
#include "model/door_session.h"
#include "model/fixed_text.h"
#include "pc/pc_bus.h"
#include "pc/video_bios.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

using testing::NO_EXIT;
using testing::run_to_exit;

const std::string WHITE = "\x1b[0;1;37m";
const std::string YELLOW = "\x1b[0;1;33m";
const std::string PROMPT = "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class KeyboardInputTest : public testing::DoorFixture {};

struct LineCase {
    const char* name;
    int fill;           // blank_fill size
    std::string typed;  // the caller's bytes, ending with CR
    std::string answer;
    std::string echo;  // what the caller sees after the colour
};

TEST_F(KeyboardInputTest, LineInputCases) {
    const LineCase cases[] = {
        {"limit admits fill size", 2, "ABC\r", "AB", "AB"},
        {"size 1 takes one character", 1, "Y\r", "Y", "Y"},
        {"enter alone", 5, "\r", "", ""},
        {"trailing blanks trimmed", 8, "AB  \r", "AB", "AB  "},
        {"backspace at the start does nothing", 5, "\bA\r", "A", "A"},
        {"backspace erases", 5, "AB\bC\r", "AC", "AB\b \bC"},
        {"lower case arrives upper", 6, "yes\r", "YES", "YES"},
        {"controls ignored, DEL is backspace", 6, "A\x01\x7f\tB\r", "B", "A\b \bB"},
        {"a cursor key's sequence reaches no line", 6, "A\x1b[DB\x1bOH\x1b[3~\r", "AB", "AB"},
        {"NUL dropped", 6, std::string("A\0B\r", 4), "AB", "AB"},
    };
    remote_session(true);
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        clear_received();
        FixedText<20> buf;
        blank_fill(buf, c.fill);
        caller_sends(c.typed);
        line_input(buf);
        EXPECT_EQ(buf, c.answer);
        EXPECT_EQ(caller_received(), WHITE + c.echo + "\r\n");
    }
}

TEST_F(KeyboardInputTest, LineInputNeverOverflowsTheBuffer) {
    remote_session(true);
    FixedText<4> buf("    ");  // full: the extra character has no room
    caller_sends("ABCDEF\r");
    line_input(buf);
    EXPECT_EQ(buf, "ABCD");
}

TEST_F(KeyboardInputTest, BlankFillAndTrim) {
    FixedText<10> buf;
    blank_fill(buf, 4);
    EXPECT_EQ(buf, "   ");
    blank_fill(buf, 1);
    EXPECT_EQ(buf, "");
    blank_fill(buf, 50);  // cut to the buffer
    EXPECT_EQ(buf.size(), 10u);
    char text[] = "A B  ";
    EXPECT_STREQ(trim_trailing_blanks(text), "A B");
    char tab[] = "A\t";
    EXPECT_STREQ(trim_trailing_blanks(tab), "A\t");
}

TEST_F(KeyboardInputTest, LineInputRestartsTheInactivityClockOnlyAtItsStart) {
    remote_session(true);
    FixedText<10> buf;
    blank_fill(buf, 5);
    clock_.advance_seconds(1000);
    door_run().time_watch.door_start_time = watch_seconds();
    // Nothing typed: after 241 seconds of waiting the run ends, and the
    // prompt slept through them in one wait (the rest are the pauses).
    EXPECT_EQ(run_to_exit([&] { line_input(buf); }), 0);
    EXPECT_NE(caller_received().find("No Response In 4 Minutes!"), std::string::npos);
    ASSERT_FALSE(idle.lengths.empty());
    EXPECT_EQ(idle.lengths.front(), 241'000);
}

// A prompt with nothing typed sleeps until the nearest timer of the run,
// and not a moment longer.
TEST_F(KeyboardInputTest, AKeyWaitSleepsUntilTheNextCheckActs) {
    constexpr int NO_SYSOP = -1;  // no keyboard: nobody sees the status line
    struct Case {
        const char* name;
        bool local;
        int entry_minutes;
        int status_page;   // the page the sysop looks at, or NO_SYSOP
        int idle_seconds;  // since the prompt began
        bool in_chat;
        int64_t sleep_ms;
    };
    const Case cases[] = {
        {"inactivity in the 241st second", false, 60, NO_SYSOP, 0, false, 241'000},
        {"inactivity, part waited", false, 60, NO_SYSOP, 100, false, 141'000},
        {"the five-minute warning", false, 6, NO_SYSOP, 0, false, 60'000},
        {"no warning in local mode, the limit", true, 3, STATUS_KEYS, 0, false, 180'000},
        {"the status clock once a minute", false, 60, STATUS_MAIN, 20, false, 40'000},
        {"the local clock too", true, 60, STATUS_MAIN, 0, false, 60'000},
        {"no clock on another page", false, 60, STATUS_USER, 20, false, 221'000},
        {"no clock nobody sees", false, 60, NO_SYSOP, 20, false, 221'000},
        {"the status clock keeps time in a chat", false, 60, STATUS_MAIN, 20, true, 40'000},
        {"a chat polls its typing only", false, 60, STATUS_USER, 20, true, 300'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_.mono = 0;  // the last case's goodbye ended within a second
        testing::reset_door_state(clock_, idle, line);
        if (c.local) {
            local_session();
        } else {
            remote_session(true);
            if (c.status_page != NO_SYSOP) attach_keyboard();
        }
        door_run().session.entry_minutes = static_cast<int16_t>(c.entry_minutes);
        door_run().time_watch.door_start_time = watch_seconds();
        arm_time_limit();
        mark_activity();
        if (c.status_page != NO_SYSOP) draw_status_line(c.status_page);
        clock_.advance_seconds(c.idle_seconds);
        if (c.in_chat) {
            door_run().sysop.in_chat = true;
            credit_chat_time(CHAT_STARTS);
        }
        idle.lengths.clear();
        run_to_exit([] { yield_time_slice(); });
        ASSERT_FALSE(idle.lengths.empty());
        EXPECT_EQ(idle.lengths.front(), c.sleep_ms);
        door_run().sysop.in_chat = false;
    }
}

// The waits of a prompt where the caller never answers: one to the warning,
// one to the end of the 240 seconds.
TEST_F(KeyboardInputTest, AnUnansweredPromptWakesOnlyWhenItsChecksAct) {
    remote_session(true);
    door_run().session.entry_minutes = 6;
    arm_time_limit();
    EXPECT_EQ(run_to_exit([] { wait_for_key(); }), 0);
    const std::string sent = caller_received();
    EXPECT_LT(sent.find("Less Than 5 Minutes"), sent.find("No Response In 4 Minutes!"));
    ASSERT_GE(idle.lengths.size(), 2u);
    EXPECT_EQ(idle.lengths[0], 60'000);
    EXPECT_EQ(idle.lengths[1], 181'000);
}

TEST_F(KeyboardInputTest, PressAnyKeyEndsOnlyOnItsKeys) {
    struct Case {
        const char* name;
        std::string keys;
        bool ends;
    };
    const Case cases[] = {
        {"escape", "\x1b", false}, {"backspace", "\b", false}, {"tab", "\t", false},
        {"blank", " ", true},      {"enter", "\r", true},      {"ctrl-x", "\x18", true},
        {"ctrl-k", "\x0b", true},  {"letter", "q", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::reset_door_state(clock_, idle, line);
        local_session();
        keyboard.keys.clear();
        keyboard.type(c.keys);
        mark_activity();
        int status = run_to_exit([] { press_any_key(); });
        // A key that does not count leaves the wait to time out.
        EXPECT_EQ(status, c.ends ? NO_EXIT : 0);
    }
}

TEST_F(KeyboardInputTest, PressAnyKeyPurgesTypedAheadAndErasesItsPromptForAnsi) {
    remote_session(true);
    caller_sends("X");  // typed ahead: dropped
    service_devices();
    attach_keyboard();
    keyboard.type(" ");
    press_any_key();
    EXPECT_EQ(caller_received(), PROMPT + "\x1b[28D\x1b[K" + YELLOW);
}

// The sysop's F10 at a prompt: a chat of "hi", ended with Escape.
const std::vector<uint16_t> CHAT_AT_THE_PROMPT = {PCKEY_F10, 'h', 'i', 0x1B};
const std::string CHAT_SHOWN =
    "\x1b[0;1;32m\r\n\r\nHi, This Is JANE\r\n\x07\r\n\x1b[0;1;32mhi" + YELLOW;

TEST_F(KeyboardInputTest, AChatIsNoAnswerToALineInputWhichAsksAgain) {
    remote_session(true);
    door_run().session.sysop_name = "JANE";
    attach_keyboard();
    keyboard.type("N");
    keyboard.keys.insert(keyboard.keys.end(), CHAT_AT_THE_PROMPT.begin(), CHAT_AT_THE_PROMPT.end());
    keyboard.type("\bY\r");
    FixedText<4> buf;
    blank_fill(buf, 2);
    int asked_again = 0;
    line_input(buf, [&] {
        ++asked_again;
        put_text("again? ");
    });
    // The chat answers nothing: the question comes again with what was typed
    // before it, which the caller then edits.
    EXPECT_EQ(buf, "Y");
    EXPECT_EQ(asked_again, 1);
    EXPECT_EQ(caller_received(), WHITE + "N" + CHAT_SHOWN + "again? " + WHITE + "N\b \bY\r\n");
}

TEST_F(KeyboardInputTest, AChatOrShellStartedDuringOutputRedrawsAtTheNextPrompt) {
    remote_session(true);
    door_run().session.sysop_name = "JANE";
    attach_keyboard();
    // The sysop's F10 waits while the door writes; the line's end serves it.
    keyboard.keys.assign(CHAT_AT_THE_PROMPT.begin(), CHAT_AT_THE_PROMPT.end());
    show_text("a screen", NO_BELL, END_LINE);
    EXPECT_TRUE(keyboard.keys.empty());
    keyboard.type("Y\r");
    FixedText<4> buf;
    blank_fill(buf, 2);
    int asked_again = 0;
    line_input(buf, [&] { ++asked_again; });
    // The screen the chat broke is drawn again before the first key is read.
    EXPECT_EQ(asked_again, 1);
    EXPECT_EQ(buf, "Y");
    EXPECT_FALSE(door_run().input.redraw_pending);
}

TEST_F(KeyboardInputTest, AShellInsideAChatAtAPromptRedrawsItOnce) {
    remote_session(true);
    door_run().session.sysop_name = "JANE";
    attach_keyboard();
    // F5 waits while the chat writes its greeting, so the line's end serves it.
    keyboard.keys = {PCKEY_F10, PCKEY_F5, 0x1B};
    keyboard.type("Y\r");
    FixedText<4> buf;
    blank_fill(buf, 2);
    int asked_again = 0;
    line_input(buf, [&] { ++asked_again; });
    EXPECT_NE(caller_received().find("I'm Back!"), std::string::npos);
    EXPECT_EQ(asked_again, 1);
    EXPECT_EQ(buf, "Y");
}

TEST_F(KeyboardInputTest, AChatDuringPressAnyKeyShowsThePromptAgain) {
    remote_session(true);
    door_run().session.sysop_name = "JANE";
    attach_keyboard();
    keyboard.keys.assign(CHAT_AT_THE_PROMPT.begin(), CHAT_AT_THE_PROMPT.end());
    keyboard.type(" ");
    press_any_key();
    EXPECT_EQ(caller_received(), PROMPT + CHAT_SHOWN + PROMPT + "\x1b[28D\x1b[K" + YELLOW);
}

TEST_F(KeyboardInputTest, PressAnyKeyErasesWithBackspacesForAscii) {
    remote_session(false);
    attach_keyboard();
    keyboard.type("\r");
    press_any_key();
    EXPECT_EQ(caller_received(), "Press [Any Key] To Continue " + repeat("\b \b", 28));
}

TEST_F(KeyboardInputTest, PageLengthRefreshesActivityWithoutPausing) {
    remote_session(true);
    door_run().session.page_length = 24;
    mark_activity();
    int64_t start = door_run().time_watch.last_activity;
    clock_.advance_seconds(100);
    for (int i = 0; i < 23; ++i)
        new_lines(1);
    EXPECT_EQ(door_run().time_watch.last_activity, start);
    new_lines(1);
    EXPECT_EQ(door_run().time_watch.last_activity, start + 100);
    EXPECT_EQ(door_run().input.line_count, 0);
    EXPECT_FALSE(door_run().input.non_stop);
}

TEST_F(KeyboardInputTest, PageLengthZeroSwallowsKeysDuringOutput) {
    remote_session(true);
    door_run().session.page_length = 0;
    caller_sends("AB");
    service_devices();
    new_lines(1);
    EXPECT_TRUE(door_run().input.non_stop);
    new_lines(1);
    // Both keys were taken and dropped: the next prompt sees nothing.
    EXPECT_EQ(get_key(), KEY_NONE);
    // Ctrl-K clears non-stop only until the next line.
    caller_sends("\x0b");
    service_devices();
    new_lines(1);
    EXPECT_FALSE(door_run().input.non_stop);
    new_lines(1);
    EXPECT_TRUE(door_run().input.non_stop);
}

TEST_F(KeyboardInputTest, EndOfLineServesStatusKeysAndLeavesOthers) {
    local_session();
    keyboard.keys = {PCKEY_END, 'A'};
    new_lines(1);
    EXPECT_FALSE(door_run().sysop.status_main_shown);  // End drew the key help
    ASSERT_EQ(keyboard.keys.size(), 1u);
    new_lines(1);
    EXPECT_EQ(keyboard.keys.size(), 1u);  // a letter waits for the next prompt
    keyboard.keys = {PCKEY_F1};           // keys without an action are swallowed
    new_lines(1);
    EXPECT_TRUE(keyboard.keys.empty());
}

TEST_F(KeyboardInputTest, DesqviewStandsForTheHostScheduler) {
    EXPECT_NE(detect_desqview(), 0);
    EXPECT_TRUE(door_run().input.desqview_present);
    local_session();
    draw_status_line(STATUS_MAIN);  // the nearest timer: the clock's minute
    int waits = idle.waits;
    int64_t before = clock_.monotonic_ms();
    const int64_t due = ms_until_timer(TimerWaits::key_waits);
    clock_.wall += 3 * 60 * 60;  // the time of day moves no timer
    yield_time_slice();
    // One wait, for as long as nothing is due; then the clock shows the hour.
    EXPECT_EQ(idle.waits, waits + 1);
    EXPECT_EQ(due, 60'000);
    EXPECT_EQ(clock_.monotonic_ms() - before, due);
    EXPECT_STREQ(door_run().sysop.clock_text, "13:31");
}

// The chat echo: what a sysop's line of typing leaves on the caller's screen.
class ChatEchoTest : public testing::DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        remote_session(false);
        door_run().sysop.in_chat = true;
        door_run().input.chat_width = 76;
    }
    void type(const std::string& text) {
        for (unsigned char c : text)
            chat_type_char(c);
    }
};

TEST_F(ChatEchoTest, WordCrossingTheWrapColumnMovesWhole) {
    std::string first = std::string(70, 'a') + " hello";  // 76 characters
    type(first);
    EXPECT_EQ(door_run().input.chat_column, 76);
    type("X");
    // "hello" and the blank before it come off the line; the word goes on.
    EXPECT_EQ(caller_received(), first + repeat("\b \b", 6) + "\r\nhelloX");
    EXPECT_EQ(door_run().input.chat_column, 6);
    EXPECT_EQ(door_run().input.line_count, 1);
}

TEST_F(ChatEchoTest, NoBlankOnTheLineStartsTheNextWithTheLetterAlone) {
    std::string first(76, 'b');
    type(first);
    type("c");
    EXPECT_EQ(caller_received(), first + "\r\nc");
    EXPECT_EQ(door_run().input.chat_column, 1);
}

TEST_F(ChatEchoTest, BlankAtTheWrapColumnEndsTheLine) {
    std::string first(76, 'd');
    type(first);
    type(" e");
    EXPECT_EQ(caller_received(), first + "\r\ne");
    EXPECT_EQ(door_run().input.chat_column, 1);
}

TEST_F(ChatEchoTest, BackspaceAndEnter) {
    type("ab\b");
    EXPECT_EQ(caller_received(), "ab\b \b");
    EXPECT_EQ(door_run().input.chat_column, 1);
    type("\r");
    EXPECT_EQ(caller_received(), "ab\b \b\r\n");
    EXPECT_EQ(door_run().input.chat_column, 0);
    type("\b");  // nothing to take back at the start of a line
    EXPECT_EQ(caller_received(), "ab\b \b\r\n");
}

TEST_F(ChatEchoTest, NoWrapWithoutWidth) {
    door_run().input.chat_width = 0;
    std::string text(100, 'z');
    type(text);
    EXPECT_EQ(caller_received(), text);
}

}  // namespace
}  // namespace quill
