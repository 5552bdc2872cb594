// The caller's screen size as the door takes it: the drop file's first, else
// what the caller's telnet client reports on the line, read through the
// virtual UART like every caller byte.
#include "door/caller_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "host/line/host_line.h"
#include "host/line/telnet_line.h"
#include "model/door_session.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

std::string window_size(int columns, int rows) {
    const std::string iac = "\xff";
    std::string sizes;
    for (int side : {columns, rows}) {
        for (int byte : {side >> 8, side & 0xFF}) {
            sizes.push_back(static_cast<char>(byte));
            if (byte == 0xFF) sizes += iac;
        }
    }
    return iac + "\xfa\x1f" + sizes + iac + "\xf0";
}

// A caller on a telnet line: the client's bytes arrive on `client`.
class CallerScreenTest : public testing::DoorFixture {
protected:
    void open_telnet_caller(bool local = false) {
        auto inner = std::make_unique<MemoryLine>();
        client = inner.get();
        telnet = std::make_unique<TelnetLine>(std::move(inner));
        set_host_line(telnet.get());
        if (local) {
            local_session();
        } else {
            remote_session(true);
        }
    }

    std::unique_ptr<TelnetLine> telnet;
    MemoryLine* client = nullptr;
};

TEST_F(CallerScreenTest, TheDropFileFirstThenTheClientsWindow) {
    struct Case {
        const char* name;
        bool local;
        int drop_file_columns;  // 0: the drop file said nothing
        std::string client_sent;
        int columns;  // what the session holds then
        bool too_narrow;
        bool placed;
    };
    const Case cases[] = {
        {"nothing told", false, 0, "", 0, false, false},
        {"a wide window", false, 0, window_size(132, 50), 132, false, true},
        {"an 80-column window", false, 0, window_size(80, 25), 80, false, false},
        {"a narrow window", false, 0, window_size(40, 25), 40, true, true},
        {"a window wider than any screen", false, 0, window_size(0xFFFF, 0xFFFF), 999, false, true},
        {"the drop file's width wins", false, 100, window_size(40, 25), 100, false, true},
        {"the drop file's 80 wins", false, 80, window_size(132, 50), 80, false, false},
        {"local mode: the sysop's console", true, 40, "", 40, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        open_telnet_caller(c.local);
        door_run().session.screen_columns = static_cast<int16_t>(c.drop_file_columns);
        client->input = c.client_sent + "Y";
        take_caller_screen_size();
        EXPECT_EQ(door_run().session.screen_columns, c.columns);
        EXPECT_EQ(caller_screen_too_narrow(), c.too_narrow);
        EXPECT_EQ(frames_placed(), c.placed);
        TearDown();
    }
}

TEST_F(CallerScreenTest, AResizedWindowIsFollowedByTheNextFrame) {
    open_telnet_caller();
    client->input = window_size(132, 50);
    take_caller_screen_size();
    ASSERT_EQ(door_run().session.screen_columns, 132);
    // The caller makes the window 80 wide; the bytes arrive with a key.
    client->input = window_size(80, 30) + "N";
    EXPECT_EQ(door_run().session.screen_columns, 132) << "nothing read yet";
    door_run().session.screen_rows = 0;
    EXPECT_EQ(wait_for_key(), 'N');
    EXPECT_FALSE(frames_placed());
    EXPECT_EQ(door_run().session.screen_columns, 80);
    EXPECT_EQ(door_run().session.screen_rows, 30);
}

}  // namespace
}  // namespace quill
