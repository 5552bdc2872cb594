#include "app/run_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/time_watch.h"
#include "drivers/driver_state.h"
#include "model/door_session.h"
#include "pc/video_bios.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

const std::string YELLOW = "\x1b[0;1;33m";
const std::string GOODBYE = YELLOW + "\r\n\r\nReturning to Test BBS.\r\n\r\n";
const std::string KEY_PROMPT = "\x1b[1;33;40mPress [\x1b[31mAny Key\x1b[33m] To Continue\x1b[0m ";
const std::string KEY_TAKEN = "\x1b[28D\x1b[K" + YELLOW;

bool local_screen_blank() {
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int col = 0; col < SCREEN_COLS; ++col)
            if (cell_char(video_load(row, col)) != ' ') return false;
    return true;
}

// The closing screens are read from the working directory: each test has
// its own, holding a THANKS.SCR and a GOODBYE.SCR.
class RunEndTest : public testing::DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        old_dir_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("quill_run_end_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        std::ofstream(dir_ / "THANKS.SCR", std::ios::binary) << "Thank you for the draft\r\n";
        std::ofstream(dir_ / "GOODBYE.SCR", std::ios::binary) << "Come back soon\r\n";
    }
    void TearDown() override {
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
        DoorFixture::TearDown();
    }
    // An ANSI caller on COM1, the break keys taken as the opening takes them.
    void open_for_caller() {
        remote_session(true);
        door_run().session.bbs_name = "Test BBS";
        attach_keyboard();
        ignore_break_keys();
        put_text("Hello");
        clear_received();
    }

    fs::path dir_;
    fs::path old_dir_;
};

void (*sigint_handler())(int) {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
}

TEST_F(RunEndTest, EachClosingSaysItsLastWordsThenPutsEverythingBack) {
    struct Case {
        const char* what;
        RunEnd end;
        float amount;
        std::string keys;  // the sysop's, for the waits of the closing
        // What the caller is sent, in this order; `whole` when nothing else.
        std::vector<std::string> sent;
        bool whole;
        bool port_closed;
    };
    const std::vector<Case> cases = {
        {"notice and goodbye",
         close_door(RunOutcome::screen_too_narrow, "Too narrow.\r\n"),
         0.0F,
         "",
         {"Too narrow.\r\n" + GOODBYE},
         true,
         true},
        {"fatal error",
         fatal_exit(RunOutcome::settings_unusable),
         0.0F,
         " ",
         {"Fatal error occurred.  Error code of 0 returned.\r\n" + KEY_PROMPT + KEY_TAKEN +
          GOODBYE},
         true,
         true},
        {"thanks for a draft",
         finish_run(RunOutcome::draft_completed),
         12.5F,
         "\r",
         {"Thank you for the draft", "\x1b[2J" + YELLOW},
         false,
         true},
        {"goodbye for a draft the table refused",
         finish_run(RunOutcome::draft_not_recorded),
         12.5F,
         "\r",
         {"Come back soon", "\x1b[2J" + YELLOW},
         false,
         true},
        {"goodbye after declining",
         finish_run(RunOutcome::returned_to_bbs),
         0.0F,
         "\r",
         {"Come back soon", "\x1b[2J" + YELLOW},
         false,
         true},
        {"never opened", RunEnd{}, 0.0F, "", {""}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::reset_door_state(clock_, idle, line);
        const auto before = sigint_handler();
        open_for_caller();
        door_run().draft.TOTAL_DUE = c.amount;
        keyboard.keys.clear();
        keyboard.type(c.keys);

        EXPECT_EQ(end_run(c.end), c.end.outcome);

        const std::string sent = caller_received();
        if (c.whole) {
            EXPECT_EQ(sent, c.sent.front());
        } else {
            std::size_t at = 0;
            for (const std::string& part : c.sent) {
                at = sent.find(part, at);
                ASSERT_NE(at, std::string::npos) << part;
            }
            // A closing screen is the caller's last word: no goodbye after it.
            EXPECT_TRUE(sent.ends_with(c.sent.back()));
            EXPECT_EQ(sent.find("Returning"), std::string::npos);
        }
        EXPECT_EQ(driver_state().uart.is_open, !c.port_closed);
        if (c.port_closed) {
            EXPECT_TRUE(local_screen_blank());
        }
        EXPECT_EQ(sigint_handler(), before);
        EXPECT_FALSE(door_run().time_watch.leaving);
    }
}

TEST_F(RunEndTest, QuietCloseDrainsTheLineAndKeepsOnlyAModemsPause) {
    // Once the line has taken everything the door is closed; only a modem,
    // which may still hold the closing screen, keeps the two-second pause.
    for (bool modem : {false, true}) {
        SCOPED_TRACE(modem ? "modem" : "socket");
        testing::reset_door_state(clock_, idle, line);
        line.output.clear();
        line.modem = modem;
        remote_session(true);
        fs::remove(dir_ / "GOODBYE.SCR");
        int64_t before = clock_.monotonic_ms();
        EXPECT_EQ(end_run(finish_run(RunOutcome::draft_completed)), RunOutcome::draft_completed);
        // The missing closing screen leaves only the screen's clearing.
        EXPECT_EQ(line.output, "\x1b[2J" + YELLOW);
        if (modem) {
            EXPECT_GE(clock_.monotonic_ms() - before, 1900);
        } else {
            EXPECT_EQ(clock_.monotonic_ms(), before);
        }
    }
}

TEST_F(RunEndTest, AWayOutDuringTheClosingEndsTheRunItsOwnWay) {
    // Nobody answers the closing screen's prompt: the inactivity watch ends
    // the run with its goodbye, said once, and its own outcome.
    open_for_caller();
    door_run().draft.TOTAL_DUE = 12.5F;
    EXPECT_EQ(end_run(finish_run(RunOutcome::draft_completed)), RunOutcome::returned_to_bbs);
    const std::string sent = caller_received();
    const std::size_t thanks = sent.find("Thank you for the draft");
    const std::size_t silence = sent.find("No Response In 4 Minutes!");
    ASSERT_NE(thanks, std::string::npos);
    ASSERT_NE(silence, std::string::npos);
    EXPECT_LT(thanks, silence);
    EXPECT_TRUE(sent.ends_with(GOODBYE));
    EXPECT_EQ(sent.find("Returning"), sent.rfind("Returning"));
    EXPECT_FALSE(driver_state().uart.is_open);

    // A carrier lost during the goodbye: nothing more reaches the line.
    testing::reset_door_state(clock_, idle, line);
    open_for_caller();
    line.carrier_up = false;
    EXPECT_EQ(end_run(close_door(RunOutcome::returned_to_bbs)), RunOutcome::carrier_lost);
    EXPECT_EQ(caller_received(), "");
    EXPECT_FALSE(driver_state().uart.is_open);
}

}  // namespace
}  // namespace quill
