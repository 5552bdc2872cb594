#include "door/watch_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "door/time_watch.h"
#include "host/console/cell_screen.h"
#include "host/console/local_keyboard.h"
#include "host/os/idle.h"
#include "host/os/run_directory.h"
#include "host/watch/watch_messages.h"
#include "host/watch/watch_socket.h"
#include "model/door_session.h"
#include "pc/video_bios.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

class WatchServerTest : public testing::DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        remote_session(true);
        dir = fs::temp_directory_path() / ("quill_watch_" + std::to_string(getpid()));
        fs::remove_all(dir);
        door_run().settings.run_dir = dir;
        door_run().session.node = 7;
        door_run().session.caller_name = "JANE Q CALLER";
        start_watch_server();
        ASSERT_TRUE(watch_server_running());
    }
    void TearDown() override {
        if (client >= 0) close(client);
        stop_watch_server();
        fs::remove_all(dir);
        DoorFixture::TearDown();
    }

    void connect_saying(const std::string& hello) {
        std::string why;
        // The socket path is made from the run directory, the node number and a key of the
        // resolved BBS directory. The 7 below must match the node set in SetUp.
        const std::string bbs = resolved_bbs_directory(door_run().session.bbs_directory.c_str());
        client = connect_node_socket(node_socket_path(dir.string(), 7, bbs_key(bbs)), why);
        ASSERT_GE(client, 0) << why;
        std::string out = hello;
        ASSERT_TRUE(send_available(client, out));
        service_watch_server();
    }

    // Everything that has arrived for the watcher, fed to its reader.
    std::size_t take(WatchReader& reader) {
        std::size_t total = 0;
        uint8_t buf[65536];
        for (;;) {
            // A closed connection gives -1 and ends the loop just as an idle one does, so callers
            // that care about the difference must call receive_available themselves.
            const long n = receive_available(client, buf, sizeof buf);
            if (n <= 0) return total;
            total += static_cast<std::size_t>(n);
            EXPECT_TRUE(reader.feed(buf, static_cast<std::size_t>(n)));
        }
    }

    fs::path dir;
    int client = -1;
};

TEST_F(WatchServerTest, AListingGivesTheNodeTheCallerAndTheMinutesLeft) {
    door_run().time_watch.time_adjustment = 5;
    connect_saying(watch_hello(WATCH_LIST));
    WatchReader reader(WatchReaderSide::watcher);
    take(reader);
    WatchMessage m;
    ASSERT_TRUE(reader.next(m));
    WatchInfo info;
    ASSERT_TRUE(decode_info(m, info));
    EXPECT_EQ(info.node, 7);
    EXPECT_EQ(info.caller_name, "JANE Q CALLER");
    // The sysop's adjustment of 5 is part of the figure; the other 60 minutes come from the
    // session.
    EXPECT_EQ(info.minutes_left, 65);
    // Then the door closes the connection.
    service_watch_server();
    uint8_t b = 0;
    EXPECT_EQ(receive_available(client, &b, 1), -1);
    EXPECT_FALSE(watcher_attached());
}

TEST_F(WatchServerTest, TheWatchersKeysAreTheSysopsUntilItLeaves) {
    connect_saying(watch_hello(WATCH_ATTACH));
    ASSERT_TRUE(watcher_attached());
    ASSERT_NE(local_keyboard(), nullptr);
    // The two keys take different ways: Up is used up as a sysop command, so get_key reports no
    // key, while the letter is handed to the door in upper case.
    std::string keys = watch_key(PCKEY_UP) + watch_key('y');
    ASSERT_TRUE(send_available(client, keys));
    EXPECT_EQ(get_key(), KEY_NONE);  // Up: five more minutes
    EXPECT_EQ(door_run().time_watch.time_adjustment, 5);
    EXPECT_EQ(get_key(), 'Y');
    close(client);
    // Marks the socket as closed already, so that TearDown does not close the same descriptor
    // again.
    client = -1;
    service_watch_server();
    EXPECT_FALSE(watcher_attached());
    EXPECT_EQ(local_keyboard(), nullptr);
    EXPECT_EQ(get_key(), KEY_NONE);
}

// A watcher that reads nothing while the door rewrites the screen: the door
// goes on at once, little piles up, and once the watcher reads it has the
// newest screen.
TEST_F(WatchServerTest, ASlowWatcherGetsTheNewestScreenAndNeverHoldsTheDoor) {
    connect_saying(watch_hello(WATCH_ATTACH));
    ASSERT_TRUE(watcher_attached());
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 3000; ++i) {
        video_set_cursor(i % 23, 0);
        video_write_char_attr(static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(i % 127),
                              SCREEN_COLS);
        service_watch_server();
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(5));

    WatchReader reader(WatchReaderSide::watcher);
    const std::size_t piled = take(reader);
    // 64 KiB over 3000 passes is under 22 bytes a pass, so the server cannot have queued every
    // rewritten row.
    EXPECT_LT(piled, 64u * 1024) << "what waited for the watcher";
    WatchScreen shown;
    uint8_t bells = 0;
    // Reading makes room for the server to send again, so applying, servicing and draining
    // alternate until the watcher has caught up. The fixed number of rounds keeps the test from
    // looping forever.
    for (int round = 0; round < 50; ++round) {
        WatchMessage m;
        while (reader.next(m))
            ASSERT_TRUE(apply_screen_message(m, shown, bells));
        service_watch_server();
        take(reader);
    }
    for (int row = 0; row < SCREEN_ROWS; ++row)
        for (int col = 0; col < SCREEN_COLS; ++col)
            ASSERT_EQ(shown.cells[row][col], video_load(row, col)) << row << "," << col;
}

// Each bell reaches the watcher once, however the screen is blanked in
// between: the server keeps its own count of the bells it passed on.
TEST_F(WatchServerTest, BellsReachTheWatcherEachOnce) {
    connect_saying(watch_hello(WATCH_ATTACH));
    ASSERT_TRUE(watcher_attached());
    WatchReader reader(WatchReaderSide::watcher);
    WatchScreen shown;
    auto bells_arrived = [&] {
        service_watch_server();
        take(reader);
        int total = 0;
        WatchMessage m;
        while (reader.next(m)) {
            // Starts at zero for each message, so the total adds up what the messages bring one by
            // one.
            uint8_t bells = 0;
            EXPECT_TRUE(apply_screen_message(m, shown, bells));
            total += bells;
        }
        return total;
    };
    EXPECT_EQ(bells_arrived(), 0);  // the screen as it was at attaching
    video_bell();
    video_bell();
    EXPECT_EQ(bells_arrived(), 2);
    EXPECT_EQ(bells_arrived(), 0);
    reset_cell_screen();
    video_bell();
    EXPECT_EQ(bells_arrived(), 1);
}

TEST_F(WatchServerTest, ASecondWatcherIsToldTheNodeIsWatched) {
    connect_saying(watch_hello(WATCH_ATTACH));
    // The first connection is set aside because connect_saying overwrites client. It must stay
    // open for the node to count as watched, and it is closed by hand since TearDown knows only
    // the second.
    const int first = client;
    client = -1;
    connect_saying(watch_hello(WATCH_ATTACH));
    service_watch_server();
    WatchReader reader(WatchReaderSide::watcher);
    take(reader);
    WatchMessage m;
    ASSERT_TRUE(reader.next(m));
    EXPECT_EQ(m.type, WATCH_BUSY);
    close(first);
}

// The status line's time of day, as the cell screen (and so a watcher) has it.
std::string status_clock_shown() {
    std::string text;
    for (int col = 74; col < 79; ++col)
        text.push_back(static_cast<char>(cell_char(video_load(23, col))));
    return text;
}

// With nobody to see the status line the door sets no timer for its clock
// (an idle door then sleeps until something happens); a watcher that comes
// has the time of day at the next key wait and every minute after, and
// takes the timer with it when it goes.
TEST_F(WatchServerTest, TheStatusClockRunsOnlyWhileAWatcherSeesIt) {
    const auto key_wait_turn = [] { run_due_timers(TimerWaits::key_waits); };
    ASSERT_EQ(local_keyboard(), nullptr);  // no sysop at this node
    std::snprintf(door_run().sysop.entry_clock, sizeof door_run().sysop.entry_clock, "10:30");
    const int64_t nearest = ms_until_timer(TimerWaits::key_waits);
    draw_status_line(STATUS_MAIN);
    EXPECT_EQ(status_clock_shown(), "10:30");
    EXPECT_EQ(door_run().sysop.clock_timer, 0);
    EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), nearest) << "a timer nobody needs";
    clock_.advance_seconds(3 * 60 + 10);
    key_wait_turn();
    EXPECT_EQ(status_clock_shown(), "10:30");  // nobody looked
    mark_activity();                           // the caller is still there

    connect_saying(watch_hello(WATCH_ATTACH));
    ASSERT_TRUE(watcher_attached());
    EXPECT_NE(door_run().sysop.clock_timer, 0);
    EXPECT_EQ(ms_until_timer(TimerWaits::key_waits), 0);  // up to date at once
    key_wait_turn();
    EXPECT_EQ(status_clock_shown(), "10:33");
    // The watcher is sent the clock it now shows.
    service_watch_server();
    WatchReader reader(WatchReaderSide::watcher);
    take(reader);
    WatchScreen shown;
    uint8_t bells = 0;
    WatchMessage m;
    while (reader.next(m))
        ASSERT_TRUE(apply_screen_message(m, shown, bells));
    EXPECT_EQ(cell_char(shown.cells[23][74]), '1');
    EXPECT_EQ(cell_char(shown.cells[23][77]), '3');
    // Then once a minute from that redraw.
    clock_.advance_seconds(59);
    key_wait_turn();
    EXPECT_EQ(status_clock_shown(), "10:33");
    clock_.advance_seconds(1);
    key_wait_turn();
    EXPECT_EQ(status_clock_shown(), "10:34");

    close(client);
    client = -1;
    service_watch_server();
    EXPECT_FALSE(watcher_attached());
    EXPECT_EQ(door_run().sysop.clock_timer, 0);
}

}  // namespace
}  // namespace quill
