#include "door/sysop_console.h"

#include "door/caller_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "drivers/driver_state.h"
#include "drivers/local_console.h"
#include "host/console/local_keyboard.h"
#include "host/os/idle.h"
#include "model/door_session.h"
#include "pc/pc_bus.h"
#include "pc/video_bios.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

using testing::NO_EXIT;
using testing::run_to_exit;

// Takes rows counted from 1, while video_load counts from 0: row 24 is read at index 23. Trailing
// blanks stay, so a whole-row comparison needs its expected text run through padded.
std::string screen_row(int row_from_1) {
    std::string text;
    for (int col = 0; col < SCREEN_COLS; ++col) {
        text.push_back(static_cast<char>(cell_char(video_load(row_from_1 - 1, col))));
    }
    return text;
}

// The size test guards an unsigned subtraction: for 81 characters, 80 - 81 would wrap to a huge
// count. A longer text comes back uncut.
std::string padded(const std::string& text) {
    return text + std::string(text.size() < 80 ? 80 - text.size() : 0, ' ');
}

class SysopConsoleTest : public testing::DoorFixture {
protected:
    // The caller's bytes reach the receive ring as they would at the next
    // idle turn.
    void caller_types(const std::string& bytes) {
        caller_sends(bytes);
        service_devices();
    }
    void SetUp() override {
        DoorFixture::SetUp();
        door_run().session.bbs_name = "Test BBS";
        door_run().session.node = 2;
        door_run().session.caller_name = "JOHN Q PUBLIC";
        door_run().session.last_call_date = "03/15/26";
        door_run().session.times_on = 42;
        door_run().session.security_level = 100;
        door_run().session.uploads = 5;
        door_run().session.downloads = 9;
        door_run().session.city = "SPRINGFIELD, IL";
        door_run().session.home_phone = "217-555-1212";
        door_run().session.data_phone = "217-555-3434";
        door_run().session.password = "SECRET";
        door_run().session.expiration_date = "12/31/27";
        door_run().session.page_length = 23;
        door_run().session.sysop_name = "JANE";
        door_run().session.default_colour = 7;
        door_run().session.connect_speed = 14400;
        std::snprintf(door_run().sysop.entry_clock, sizeof door_run().sysop.entry_clock, "09:05");
    }
};

// Row 24 adds up, counting from 0, to 38 characters up to the caller's name, 29 blanks, the entry
// time at column 67 and the clock at column 74. That puts the clock's colon at column 76, the cell
// tested for blinking below.
TEST_F(SysopConsoleTest, MainPageExactly) {
    remote_session(true);
    draw_status_line(STATUS_MAIN);
    // The test clock reads 10:30.
    EXPECT_EQ(screen_row(24), padded(" 2 (14400)    QUILL v.D1:JOHN Q PUBLIC" +
                                     std::string(29, ' ') + "09:05  10:30"));
    EXPECT_EQ(screen_row(25),
              padded(" 03/15/26  TO =   42    Level = 100    U =    5    D =    9        "
                     "[End]=Keys"));
    // The status colours: black on grey, the clock's colon blinking.
    EXPECT_EQ(cell_attr(video_load(23, 0)), 0x70);
    EXPECT_EQ(cell_attr(video_load(24, 79)), 0x70);
    // 0xF0 is 0x70 with the top bit set, which means blinking in PC text mode. The digit next to
    // it must not have the bit.
    EXPECT_EQ(cell_attr(video_load(23, 76)), 0xF0);
    EXPECT_EQ(cell_attr(video_load(23, 77)), 0x70);
    EXPECT_TRUE(door_run().sysop.status_main_shown);
    // The black on grey must not stay behind as the console's attribute, or text written next
    // would take it on.
    EXPECT_EQ(driver_state().console.attribute, 7);
    EXPECT_EQ(caller_received(), "");  // the sysop's screen only
}

TEST_F(SysopConsoleTest, SpeedTextAndRipMark) {
    struct Case {
        bool local;
        int32_t speed;
        bool rip;
        const char* expected;  // columns 1 to 11 and the RIP mark column
    };
    const Case cases[] = {
        {true, 38400, false, " 2 (Local)  "},
        {false, 2400, false, " 2 (2400)   "},
        {false, 9600, false, " 2 (9600)   "},
        {false, 14400, true, " 2 (14400)  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The flags are set straight in the session, without a session helper, and each drawing
        // must follow them. Local mode hides the speed: the first case has 38400 but shows
        // "(Local)".
        door_run().session.local_mode = c.local;
        door_run().session.connect_speed = c.speed;
        door_run().session.rip_enabled = c.rip;
        draw_status_line(STATUS_MAIN);
        std::string row = screen_row(24);
        EXPECT_EQ(row.substr(0, 12), c.expected);
        // This slice overlaps the one above at column 11, which pins the blanks after the speed.
        // The program name starts at column 14 whether the speed text is as short as (2400) or as
        // long as (14400).
        EXPECT_EQ(row.substr(11, 13), "   QUILL v.D1");
        EXPECT_EQ(row[61], c.rip ? 'R' : ' ');
    }
}

TEST_F(SysopConsoleTest, KeysPageExactly) {
    local_session();
    draw_status_line(STATUS_KEYS);
    EXPECT_EQ(screen_row(24),
              padded("            [F5] = Dos Shell        [F8] = Twit            [F10] = Chat"));
    EXPECT_EQ(
        screen_row(25),
        padded("          [Home] = User Info      [CF10] = Answer Page      [\x18\x19] = Time"));
    // The flag has to fall with the page, because the clock may be redrawn only while the main
    // page is up.
    EXPECT_FALSE(door_run().sysop.status_main_shown);
}

// The password SECRET must show as six asterisks, while the phone numbers and the date stay
// readable.
TEST_F(SysopConsoleTest, UserPageMasksThePassword) {
    local_session();
    draw_status_line(STATUS_USER);
    EXPECT_EQ(screen_row(24), padded(" SPRINGFIELD, IL                 Home : 217-555-1212    "
                                     "Bus : 217-555-3434 "));
    EXPECT_EQ(screen_row(25),
              padded(" Pwrd : ******           Subscription : 12/31/27       Page : 23"));
    EXPECT_FALSE(door_run().sysop.status_main_shown);
}

TEST_F(SysopConsoleTest, StatusKeysFromTheSysop) {
    remote_session(true);
    attach_keyboard();
    draw_status_line(STATUS_MAIN);
    struct Case {
        uint16_t key;
        bool main_shown;
        const char* row24_start;
    };
    const Case cases[] = {
        {PCKEY_END, false, "            [F5]"},
        {0x147, true, " 0 ("},
        {PCKEY_PGDN, false, " SPRINGFIELD"},
        {0x169, false, "            [F5]"},
        {0x168, true, " 0 ("},
        {0x16A, false, " SPRINGFIELD"},
    };
    door_run().session.node = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        keyboard.keys = {c.key};
        EXPECT_EQ(get_key(), KEY_STATUS_CHANGED);
        EXPECT_EQ(door_run().sysop.status_main_shown, c.main_shown);
        EXPECT_EQ(screen_row(24).substr(0, std::string(c.row24_start).size()), c.row24_start);
    }
}

// Drawing the page starts the minute: after 59 seconds a turn leaves 10:30, and the 60th second
// brings 10:31. The 120 seconds on the keys page are not lost, since Home reads the time afresh
// and shows 10:33.
TEST_F(SysopConsoleTest, ClockRunsOnlyOnTheMainPageOnceAMinute) {
    local_session();
    draw_status_line(STATUS_MAIN);  // the first drawing starts the clock's minute
    const auto turn = [] { run_due_timers(TimerWaits::key_waits); };
    clock_.advance_seconds(59);
    turn();
    EXPECT_EQ(screen_row(24).substr(74, 5), "10:30");
    clock_.advance_seconds(1);
    turn();
    EXPECT_EQ(screen_row(24).substr(74, 5), "10:31");
    EXPECT_EQ(cell_attr(video_load(23, 76)), 0xF0);  // the colon still blinks

    keyboard.keys = {PCKEY_END};
    get_key();
    clock_.advance_seconds(120);
    turn();
    keyboard.keys = {PCKEY_HOME};
    get_key();  // Home draws the main page again with the time of now
    EXPECT_EQ(screen_row(24).substr(74, 5), "10:33");
}

// In a local run the keyboard is the caller's too: the editing keys reach the
// field, and the status pages are still on the Alt keys and PgDn.
TEST_F(SysopConsoleTest, EditingKeysEditInALocalRun) {
    local_session();
    draw_status_line(STATUS_MAIN);
    for (uint16_t key :
         {CALLER_KEY_HOME, CALLER_KEY_LEFT, CALLER_KEY_RIGHT, CALLER_KEY_END, CALLER_KEY_DELETE}) {
        SCOPED_TRACE(key);
        keyboard.keys = {key};
        EXPECT_EQ(get_key(), key);
        EXPECT_TRUE(door_run().sysop.status_main_shown);
    }
    keyboard.keys = {0x169};
    EXPECT_EQ(get_key(), KEY_STATUS_CHANGED);
    EXPECT_FALSE(door_run().sysop.status_main_shown);
    keyboard.keys = {PCKEY_UP};
    EXPECT_EQ(get_key(), KEY_NONE);
}

TEST_F(SysopConsoleTest, LettersArriveUpperCaseOutsideTheChat) {
    remote_session(true);
    caller_types("a");
    EXPECT_EQ(get_key(), 'A');
    attach_keyboard();
    keyboard.type("z1");
    EXPECT_EQ(get_key(), 'Z');
    EXPECT_EQ(get_key(), '1');
    // The same call must now leave the case alone, as chat text is shown the way it was typed.
    door_run().sysop.in_chat = true;
    caller_types("b");
    EXPECT_EQ(get_key(), 'b');
}

TEST_F(SysopConsoleTest, NulFromTheCallerIsDropped) {
    remote_session(true);
    // The length is given because a string built from the bare literal would stop at the NUL and
    // be empty. The first get_key uses up the NUL and returns KEY_NONE, so KEY_NONE does not prove
    // that no bytes are waiting.
    caller_types(std::string("\0Q", 2));
    EXPECT_EQ(get_key(), KEY_NONE);
    EXPECT_EQ(get_key(), 'Q');
}

TEST_F(SysopConsoleTest, CallerByteWinsThePollAndTheKeyWaits) {
    remote_session(true);
    attach_keyboard();
    caller_types("C");
    keyboard.type("S");
    EXPECT_EQ(get_key(), 'C');
    // One call takes one key from one source. The sysop's S must still be queued after the
    // caller's C, not read and dropped.
    EXPECT_EQ(keyboard.keys.size(), 1u);
    EXPECT_EQ(get_key(), 'S');
}

TEST_F(SysopConsoleTest, WithoutASysopKeyboardNothingIsASysopKey) {
    remote_session(true);
    // The caller's keys are characters and editing keys, whatever they are:
    // Up and Home from the caller neither add time nor redraw the status line.
    caller_types("\x1b[A\x1b[H\x1b[1~\xff");
    // A sequence is read whole by one call. Up is used up and yields nothing, both forms of Home
    // yield the same editing key, and 0xFF passes as a plain character.
    EXPECT_EQ(get_key(), KEY_NONE);
    EXPECT_EQ(get_key(), CALLER_KEY_HOME);
    EXPECT_EQ(get_key(), CALLER_KEY_HOME);
    EXPECT_EQ(get_key(), 0xFF);
    EXPECT_EQ(get_key(), KEY_NONE);
    EXPECT_EQ(door_run().time_watch.time_adjustment, 0);
}

TEST_F(SysopConsoleTest, UpAndDownChangeTheCallersTimeOnlyFromTheSysopsKeyboard) {
    // A drop file's local mode may have the caller at the keyboard.
    struct Case {
        const char* name;
        bool local;
        bool local_by_sysop;
        int after_ups;
        int after_downs;
    };
    // Each arrow is worth five minutes: three Ups give 15, and two Downs bring that back to 5. On
    // a remote line the attached keyboard counts as the sysop's even with local_by_sysop false; in
    // local mode that flag decides.
    const Case cases[] = {
        {"local mode the sysop asked for", true, true, 15, 5},
        {"a caller on the line", false, false, 15, 5},
        {"a drop file's local mode", true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.local) {
            local_session();
        } else {
            remote_session(true);
            attach_keyboard();
        }
        door_run().local_by_sysop = c.local_by_sysop;
        door_run().time_watch.time_adjustment = 0;
        keyboard.keys = {PCKEY_UP, PCKEY_UP, 0x16F};
        // KEY_NONE comes back whether the time changed or the key was refused, so time_adjustment
        // alone tells the two apart.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(get_key(), KEY_NONE);
        EXPECT_EQ(door_run().time_watch.time_adjustment, c.after_ups);
        keyboard.keys = {PCKEY_DOWN, 0x16E};
        get_key();
        get_key();
        EXPECT_EQ(door_run().time_watch.time_adjustment, c.after_downs);
    }
}

TEST_F(SysopConsoleTest, DownArrowUntilTheRunEnds) {
    remote_session(true);
    attach_keyboard();
    door_run().session.entry_minutes = 12;
    arm_time_limit();
    // More Downs than the run can use: what is left in the queue shows how many were read before
    // the end.
    keyboard.keys.assign(10, PCKEY_DOWN);
    // Each Down sets the time limit's timer again at once: the key wait's
    // next turn runs it if its moment has come.
    int status = run_to_exit([] { wait_for_key(); });
    EXPECT_EQ(status, 0);
    // The turns find 12, 7 and 2 minutes (the warning comes with the third);
    // the fourth finds -3 and ends the run.
    EXPECT_EQ(10 - keyboard.keys.size(), 3u);
    std::string sent = caller_received();
    // find gives npos, the largest value, for a missing text. A missing warning fails here, but a
    // missing expiry would pass, which is why the next line looks for it by itself.
    EXPECT_LT(sent.find("You Have Less Than 5 Minutes Left!"), sent.find("Your Time Has Expired!"));
    EXPECT_NE(sent.find("Your Time Has Expired!"), std::string::npos);
}

TEST_F(SysopConsoleTest, CtrlF10IsTheAnswerPageKeyAndOthersAreNothing) {
    local_session();
    // Keys without a meaning are still taken off the queue, the code 0 included, so they cannot
    // block the keys behind them.
    keyboard.keys = {PCKEY_CTRL_F10, PCKEY_F1, 0x149, 0x0FF, 0};
    EXPECT_EQ(get_key(), KEY_ANSWER_PAGE);
    EXPECT_EQ(get_key(), KEY_NONE);
    EXPECT_EQ(get_key(), KEY_NONE);
    EXPECT_EQ(get_key(), KEY_NONE);
    EXPECT_EQ(get_key(), KEY_NONE);
    EXPECT_TRUE(keyboard.keys.empty());
}

TEST_F(SysopConsoleTest, F8ThrowsTheCallerOut) {
    remote_session(true);
    attach_keyboard();
    keyboard.keys = {PCKEY_F8};
    // The key does its work inside get_key, which does not return here: the run ends with status 0
    // after the goodbye is sent.
    EXPECT_EQ(run_to_exit([] { get_key(); }), 0);
    EXPECT_EQ(caller_received(),
              "\r\n\x1b[0;1;31mReturning You To The BBS\r\n\x07"
              "\x1b[0;1;33m\r\n\r\nReturning to Test BBS.\r\n\r\n");
}

TEST_F(SysopConsoleTest, F10OpensTheChatAndEscapeEndsIt) {
    remote_session(true);
    attach_keyboard();
    keyboard.keys = {PCKEY_F10, 'H', 'i', 0x1B};
    // Not a carriage return: the prompt that waited is asked again.
    EXPECT_EQ(get_key(), KEY_REDRAW);
    EXPECT_FALSE(door_run().sysop.in_chat);
    // The greeting, then the sysop's keys in bright green, with their case
    // kept inside the chat; bright yellow again at the end.
    EXPECT_EQ(caller_received(),
              "\x1b[0;1;32m\r\n\r\nHi, This Is JANE\r\n\x07\r\n\x1b[0;1;32mHi\x1b[0;1;33m");
}

TEST_F(SysopConsoleTest, CallerCtrlXEndsTheChatAtOnce) {
    remote_session(true);
    // The bytes after Ctrl-X are already waiting when the chat ends and must not be echoed. The
    // closing yellow follows "yo" directly.
    caller_types("yo\x18more");
    sysop_chat();
    std::string sent = caller_received();
    EXPECT_NE(sent.find("\x1b[0;1;37myo\x1b[0;1;33m"), std::string::npos);
    EXPECT_EQ(sent.find("more"), std::string::npos);
}

TEST_F(SysopConsoleTest, CallerBytesDuringTheSysopsTurnTakeTheSysopsColour) {
    remote_session(true);
    attach_keyboard();
    // Both sides have input waiting when the chat opens. The expected text has one colour change,
    // to green, in front of the caller's "yo" and the sysop's H, with no white in between.
    keyboard.keys = {'H', 0x1B};
    caller_types("yo");
    sysop_chat();
    EXPECT_NE(caller_received().find("\x1b[0;1;32myoH\x1b[0;1;33m"), std::string::npos);
}

TEST_F(SysopConsoleTest, ChatColoursAndEscape) {
    remote_session(true);
    attach_keyboard();
    door_run().sysop.clock_first_poll = false;
    // Only the caller types first; then the sysop ends the chat with Escape.
    caller_types("ok");
    keyboard.keys = {};
    int turns = 0;
    struct SysopLater : IdleBackend {
        testing::TestIdle* inner;
        testing::ScriptedKeyboard* keys;
        int* turns;
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            if (++*turns == 3) keys->keys = {'h', 0x147, PCKEY_F10, 0x1B};
            return ready;
        }
    } later;
    later.inner = &idle;
    later.keys = &keyboard;
    later.turns = &turns;
    set_idle_backend(&later);
    sysop_chat();
    set_idle_backend(&idle);
    std::string sent = caller_received();
    // The caller in bright white, the sysop in bright green; Home redrew the
    // status line and typed nothing, F10 did nothing.
    EXPECT_NE(sent.find("\x1b[0;1;37mok"), std::string::npos);
    EXPECT_NE(sent.find("\x1b[0;1;32mh\x1b[0;1;33m"), std::string::npos);
    EXPECT_TRUE(door_run().sysop.status_main_shown);
    EXPECT_FALSE(door_run().sysop.in_chat);
    EXPECT_EQ(sent.find("Hi, This Is"), sent.rfind("Hi, This Is"));  // no chat in the chat
}

TEST_F(SysopConsoleTest, CallerHangingUpDuringAQuietChatEndsTheRun) {
    remote_session(true);
    // The caller hangs up once the chat has begun and nobody types.
    struct HangUp : IdleBackend {
        testing::TestIdle* inner;
        MemoryLine* line;
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            line->carrier_up = false;
            return ready;
        }
    } hang_up;
    hang_up.inner = &idle;
    hang_up.line = &line;
    set_idle_backend(&hang_up);
    int status = run_to_exit([] { sysop_chat(); });
    set_idle_backend(&idle);
    EXPECT_EQ(status, exit_status_of(RunOutcome::carrier_lost));
    EXPECT_NE(caller_received().find("Hi, This Is JANE"), std::string::npos);
}

TEST_F(SysopConsoleTest, ChatTimeIsGivenBack) {
    remote_session(true);
    attach_keyboard();
    door_run().session.entry_minutes = 3;
    struct EscapeLater : IdleBackend {
        testing::TestIdle* inner;
        testing::ScriptedKeyboard* keys;
        TestClock* clock;
        int poll(pollfd* fds, std::size_t count, int ms) override {
            const int ready = inner->poll(fds, count, ms);
            if (clock->wall_time() - 1'000'000'000 >= 5 * 60) keys->keys = {0x1B};
            return ready;
        }
    } later;
    later.inner = &idle;
    later.keys = &keyboard;
    later.clock = &clock_;
    set_idle_backend(&later);
    // Five minutes of chat on three minutes left: no expiry during the chat,
    // and the five minutes come back at its end.
    EXPECT_EQ(run_to_exit([] { sysop_chat(); }), NO_EXIT);
    set_idle_backend(&idle);
    EXPECT_EQ(door_run().time_watch.time_adjustment, 5);
    EXPECT_EQ(door_run().time_watch.minutes_left, 3);
}

TEST_F(SysopConsoleTest, CallerHangingUpAtAPromptIsNoticedAtThePoll) {
    remote_session(true);
    line.carrier_up = false;
    EXPECT_EQ(get_key(), KEY_NONE);  // reading a key ends nothing
    EXPECT_EQ(run_to_exit([] { wait_for_key(); }), exit_status_of(RunOutcome::carrier_lost));
    // With the carrier gone, no goodbye text may be sent.
    EXPECT_EQ(caller_received(), "");
}

}  // namespace
}  // namespace quill
