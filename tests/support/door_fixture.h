// A test machine for the door: a clock that moves only when the door waits, a
// scripted caller on an in-memory line behind the virtual UART, and a scripted
// sysop keyboard. Nothing really waits.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "door/door_run.h"
#include "host/console/local_keyboard.h"
#include "host/line/host_line.h"
#include "host/os/clock.h"
#include "host/os/idle.h"
#include "support/door_reset.h"

namespace quill::testing {

// The sysop's keys, taken in order; an empty queue has no key waiting.
struct ScriptedKeyboard : LocalKeyboard {
    std::deque<uint16_t> keys;
    bool key_waiting() override { return !keys.empty(); }
    uint16_t read_key() override;
    uint16_t peek_key() override { return keys.empty() ? 0 : keys.front(); }
    void type(const std::string& text);
};

// Runs f and returns the status it left the door with, or NO_EXIT when it
// returned normally. A way out is closed as the run closes it (end_run).
inline constexpr int NO_EXIT = -100000;
int run_to_exit(const std::function<void()>& f);

class DoorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A caller on COM1 (standard UART) in the given terminal mode, with the
    // port opened through the real driver path.
    void remote_session(bool ansi, bool rip = false);
    // Installs the virtual UART for door_run().session's port on `line` and opens the
    // port through open_door_port (remote_session does this for COM1).
    void open_caller_port();
    // The sysop alone (local mode): nothing goes to or comes from the line.
    void local_session();
    // Gives the door a sysop keyboard (remote runs have none by default).
    void attach_keyboard();
    // The check-form caller as the BBS user data leaves the draft, with the
    // site's payee and a state-issued identity requirement.
    void seed_check_form_caller();

    void caller_sends(const std::string& bytes) { line.input += bytes; }
    // Everything the caller has been sent so far.
    std::string caller_received() const { return line.sent(); }
    void clear_received() {
        line.output.clear();
        line.pending.clear();
    }

    TestClock clock_;
    TestIdle idle;
    MemoryLine line;
    ScriptedKeyboard keyboard;
};

}  // namespace quill::testing
