/*
 * Builds watch messages with the encoders, passes them through a WatchReader and decodes what
 * comes out, on the door's side and the watcher's. A message is a type byte, a two-byte length
 * with the high byte first, and a payload. The reader judges the framing, that is type, direction
 * and length, and a failure there is final. The decode functions and apply_screen_message then
 * judge the content of a single message. Screen changes are tested as a round trip: applied to the
 * old screen, the message must give the new one.
 */
#include "host/watch/watch_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {
namespace {

// Takes ints so that zero bytes and values over 127 can be listed plainly; a C string would end at
// the first zero.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

bool feed(WatchReader& r, const std::string& s) {
    return r.feed(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::vector<WatchMessage> all_messages(WatchReader& r) {
    std::vector<WatchMessage> out;
    WatchMessage m;
    while (r.next(m))
        out.push_back(m);
    return out;
}

WatchScreen sample_screen() {
    WatchScreen s;
    // The low byte comes from the cell's place, with 0x1E above it: row 3, column 10 gives 3 * 7 +
    // 10 = 31, so 0x1E1F. Neighbours in a row differ, so a run applied one column off shows up.
    for (int row = 0; row < WATCH_ROWS; ++row)
        for (int col = 0; col < WATCH_COLS; ++col)
            s.cells[row][col] = static_cast<uint16_t>(((row * 7 + col) & 0xFF) | 0x1E00);
    s.cursor_row = 24;
    s.cursor_col = 79;
    s.cursor_start = 0x20;
    s.cursor_end = 7;
    return s;
}

bool same_screen(const WatchScreen& a, const WatchScreen& b) {
    for (int row = 0; row < WATCH_ROWS; ++row)
        for (int col = 0; col < WATCH_COLS; ++col)
            if (a.cells[row][col] != b.cells[row][col]) return false;
    return a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col &&
           a.cursor_start == b.cursor_start && a.cursor_end == b.cursor_end;
}

// What the door takes from a watcher, byte by byte as it may arrive.
TEST(WatchMessages, TheDoorTakesWhatAWatcherSendsInAnySlices) {
    const std::string stream = watch_hello(WATCH_ATTACH) + watch_key('a') + watch_key(0x144) +
                               watch_empty(WATCH_SHELL_END) + watch_key(0x1FF);
    // Slices of one or two bytes cut inside the three-byte header as well as the payload; substr
    // shortens the last slice by itself.
    for (std::size_t slice : {std::size_t{1}, std::size_t{2}, std::size_t{5}, stream.size()}) {
        WatchReader r(WatchReaderSide::door);
        std::vector<WatchMessage> got;
        for (std::size_t at = 0; at < stream.size(); at += slice) {
            ASSERT_TRUE(feed(r, stream.substr(at, slice)));
            for (auto& m : all_messages(r))
                got.push_back(m);
        }
        ASSERT_EQ(got.size(), 5u) << "slice " << slice;
        EXPECT_TRUE(decode_hello(got[0]));
        EXPECT_EQ(got[0].type, WATCH_ATTACH);
        uint16_t key = 0;
        EXPECT_TRUE(decode_key(got[1], key));
        EXPECT_EQ(key, 'a');
        EXPECT_TRUE(decode_key(got[2], key));
        EXPECT_EQ(key, 0x144);
        EXPECT_EQ(got[3].type, WATCH_SHELL_END);
        EXPECT_TRUE(decode_key(got[4], key));
        EXPECT_EQ(key, 0x1FF);
    }
}

// Streams that end a connection at the door: the reader fails at the first
// bad header and stays failed.
TEST(WatchMessages, TheDoorRejectsMalformedStreams) {
    struct Case {
        const char* what;
        std::string stream;
    };
    const Case cases[] = {
        {"unknown type", bytes({'Z', 0, 0})},
        {"a type only the door sends", watch_empty(WATCH_BUSY)},
        {"a screen sent to the door", watch_screen(WatchScreen{}, 0)},
        {"a key of three bytes", bytes({'K', 0, 3, 0, 'a', 0})},
        {"a list with no version", bytes({'L', 0, 0})},
        {"an oversized length", bytes({'K', 0xFF, 0xFF})},
        {"a shell end with a payload", bytes({'E', 0, 1, 0})},
        {"good, then garbage", watch_key('x') + bytes({0, 0, 0})},
    };
    for (const Case& c : cases) {
        WatchReader r(WatchReaderSide::door);
        EXPECT_FALSE(feed(r, c.stream)) << c.what;
        EXPECT_TRUE(r.failed()) << c.what;
        EXPECT_FALSE(feed(r, watch_key('a'))) << c.what << ": a failed stream stays failed";
        WatchMessage m;
        // In the last case a good key came before the bad header, yet it is not handed out:
        // failure holds back whole messages too.
        EXPECT_FALSE(r.next(m)) << c.what;
    }
}

TEST(WatchMessages, AnOversizedHeaderFailsBeforeItsPayloadArrives) {
    WatchReader r(WatchReaderSide::watcher);
    // A changes message one byte longer than any screen can need.
    EXPECT_FALSE(feed(r, bytes({'C', 0x10, 0x00})));
    // Four fixed bytes and a name of up to 64 make 68 the longest info payload. At 68 the header
    // is accepted with its payload still to come.
    WatchReader info(WatchReaderSide::watcher);
    EXPECT_FALSE(feed(info, bytes({'I', 0, 4 + 65})));
    WatchReader ok(WatchReaderSide::watcher);
    EXPECT_TRUE(feed(ok, bytes({'I', 0, 4 + 64})));
}

// Messages that pass the framing but whose content is wrong.
TEST(WatchMessages, ContentIsCheckedStrictly) {
    uint16_t key = 0;
    EXPECT_FALSE(decode_key({WATCH_KEY, bytes({0, 0})}, key)) << "key 0";
    // The high byte comes first, so 2, 0 is 0x200, one past the highest key, 0x1FF.
    EXPECT_FALSE(decode_key({WATCH_KEY, bytes({2, 0})}, key)) << "key 0x200";
    EXPECT_FALSE(decode_key({WATCH_KEY, bytes({0xFF, 0xFE})}, key)) << "key 0xFFFE";
    EXPECT_FALSE(decode_hello({WATCH_LIST, bytes({2})})) << "version 2";
    EXPECT_TRUE(decode_hello({WATCH_LIST, bytes({1})}));

    WatchScreen screen;
    uint8_t bells = 0;
    // Five bytes open the payload, the cursor row and column first and the bell count last. Runs
    // follow, each with a row, a column, a cell count and two bytes for each cell.
    const std::string header = bytes({0, 0, 6, 7, 0});
    struct Case {
        const char* what;
        std::string payload;
    };
    // A run that starts at column 79 has room for one cell, so a count of 2 goes past the row's
    // end.
    const Case bad_changes[] = {
        {"cursor row 25", bytes({25, 0, 6, 7, 0})},
        {"cursor column 80", bytes({0, 80, 6, 7, 0})},
        {"header cut short", bytes({0, 0, 6, 7})},
        {"run on row 25", header + bytes({25, 0, 1, 'x', 7})},
        {"run past the row's end", header + bytes({0, 79, 2, 'x', 7, 'y', 7})},
        {"run of no cells", header + bytes({0, 0, 0})},
        {"run cut short", header + bytes({0, 0, 2, 'x', 7, 'y'})},
        {"run header cut short", header + bytes({0, 0})},
    };
    for (const Case& c : bad_changes)
        EXPECT_FALSE(apply_screen_message({WATCH_CHANGES, c.payload}, screen, bells)) << c.what;
    // substr(3) takes off the type and length, and pop_back leaves the payload one byte short of a
    // whole screen.
    std::string screen_payload = watch_screen(WatchScreen{}, 0).substr(3);
    screen_payload.pop_back();
    EXPECT_FALSE(apply_screen_message({WATCH_SCREEN, screen_payload}, screen, bells));
    EXPECT_FALSE(apply_screen_message({WATCH_INFO, header}, screen, bells));
}

TEST(WatchMessages, ChangesRebuildTheScreenAndStayShorterThanIt) {
    const WatchScreen before = sample_screen();
    struct Case {
        const char* what;
        void (*change)(WatchScreen&);
        bool whole;  // the whole screen is the shorter message
    };
    const Case cases[] = {
        {"one cell", [](WatchScreen& s) { s.cells[3][10] = 0x0741; }, false},
        {"the first and last cells",
         [](WatchScreen& s) {
             s.cells[0][0] = 0x0741;
             s.cells[24][79] = 0x0742;
         },
         false},
        {"every other cell of a row",
         [](WatchScreen& s) {
             // Even with a separate run for each of the 40 cells, the cost is 3 + 2 bytes a run,
             // 200 in all, far below the 4000 bytes of cells in a whole screen.
             for (int c = 0; c < WATCH_COLS; c += 2)
                 s.cells[12][c] = 0x4F58;
         },
         false},
        {"only the cursor", [](WatchScreen& s) { s.cursor_row = 3; }, false},
        {"every cell",
         [](WatchScreen& s) {
             // All 2000 cells change, and their 4000 bytes plus the run headers come to more than
             // the plain screen, which is sent instead.
             for (auto& row : s.cells)
                 for (auto& cell : row)
                     cell = 0x0720;
         },
         true},
    };
    for (const Case& c : cases) {
        WatchScreen now = before;
        c.change(now);
        const std::string message = watch_changes(before, now, 0);
        ASSERT_FALSE(message.empty()) << c.what;
        EXPECT_EQ(message[0], c.whole ? 'S' : 'C') << c.what;
        EXPECT_LE(message.size(), watch_screen(now, 0).size()) << c.what;
        WatchReader r(WatchReaderSide::watcher);
        ASSERT_TRUE(feed(r, message)) << c.what;
        WatchMessage m;
        ASSERT_TRUE(r.next(m)) << c.what;
        // A changes message holds only differences, so it has to be applied to the old screen. The
        // 9 below must be overwritten by the message's bell count of 0.
        WatchScreen shown = before;
        uint8_t bells = 9;
        ASSERT_TRUE(apply_screen_message(m, shown, bells)) << c.what;
        EXPECT_EQ(bells, 0) << c.what;
        EXPECT_TRUE(same_screen(shown, now)) << c.what;
    }
    EXPECT_EQ(watch_changes(before, before, 0), "") << "nothing changed, nothing sent";
    const std::string bell = watch_changes(before, before, 2);
    ASSERT_FALSE(bell.empty());
    // After the three header bytes the bell count is the payload's fifth byte, hence 3 + 4.
    EXPECT_EQ(static_cast<uint8_t>(bell[3 + 4]), 2) << "a bell alone is sent";
}

TEST(WatchMessages, InfoKeepsTheNameAndCutsItAtSixtyFourBytes) {
    WatchInfo info;
    info.node = 12;
    info.minutes_left = -3;
    // Six bytes too many: the encoder has to cut the name, since the reader refuses an info header
    // that allows for more than 64.
    info.caller_name = std::string(70, 'N');
    WatchReader r(WatchReaderSide::watcher);
    ASSERT_TRUE(feed(r, watch_info(info)));
    WatchMessage m;
    ASSERT_TRUE(r.next(m));
    WatchInfo got;
    ASSERT_TRUE(decode_info(m, got));
    EXPECT_EQ(got.node, 12);
    EXPECT_EQ(got.minutes_left, -3);
    EXPECT_EQ(got.caller_name, std::string(64, 'N'));

    uint8_t shell = 0;
    uint8_t restore = 0;
    ASSERT_TRUE(feed(r, watch_shell(0x0E, 0x17)));
    ASSERT_TRUE(r.next(m));
    ASSERT_TRUE(decode_shell(m, shell, restore));
    EXPECT_EQ(shell, 0x0E);
    EXPECT_EQ(restore, 0x17);
}

}  // namespace
}  // namespace quill
