/*
 * Checks how the bytes a terminal sends after ESC become one editing key, first on the decoder
 * alone and then through a remote session. The table cases start a KeySequence, feed it byte by
 * byte and ask sequence_key for the result. The fixture cases put bytes on the caller's line, let
 * the devices run and read with get_key, which brings in timing and ordinary keys mixed with
 * sequences. A finished sequence that means no editing key gives 0 from the decoder and KEY_NONE
 * from get_key.
 */
#include "door/caller_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "door/sysop_console.h"
#include "pc/pc_bus.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

struct SequenceCase {
    const char* what;
    std::string bytes;  // from the ESC on
    bool complete;      // after the last byte
    // Zero covers both a finished sequence that is no editing key and one still unfinished, so
    // complete must be checked beside it. A lone ESC is unfinished yet already gives 0x1B.
    uint16_t key;
};

// Feeds bytes (the ESC first) through the decoder.
KeySequence decoded(const std::string& bytes) {
    KeySequence seq = start_key_sequence();
    // Starts at 1 because start_key_sequence already counts the ESC: "\x1b[C" feeds two bytes and
    // ends with length 3.
    for (std::size_t i = 1; i < bytes.size(); ++i)
        feed_key_sequence(seq, static_cast<uint8_t>(bytes[i]));
    return seq;
}

TEST(CallerKeySequence, EachSequenceIsOneKey) {
    const SequenceCase cases[] = {
        {"lone ESC", "\x1b", false, 0x1B},
        {"CSI Right", "\x1b[C", true, CALLER_KEY_RIGHT},
        {"CSI Left", "\x1b[D", true, CALLER_KEY_LEFT},
        {"CSI Home", "\x1b[H", true, CALLER_KEY_HOME},
        {"CSI End", "\x1b[F", true, CALLER_KEY_END},
        {"SS3 End", "\x1bOF", true, CALLER_KEY_END},
        {"SS3 Home", "\x1bOH", true, CALLER_KEY_HOME},
        {"SS3 Right", "\x1bOC", true, CALLER_KEY_RIGHT},
        {"Delete", "\x1b[3~", true, CALLER_KEY_DELETE},
        {"Home 1~ and 7~", "\x1b[7~", true, CALLER_KEY_HOME},
        {"End 4~ and 8~", "\x1b[4~", true, CALLER_KEY_END},
        {"Delete with a modifier", "\x1b[3;5~", true, CALLER_KEY_DELETE},
        {"Ctrl-Right", "\x1b[1;5C", true, CALLER_KEY_RIGHT},
        {"Up is no editing key", "\x1b[A", true, 0},
        {"Down as SS3", "\x1bOB", true, 0},
        {"PgUp", "\x1b[5~", true, 0},
        {"F1 as SS3", "\x1bOP", true, 0},
        {"F5", "\x1b[15~", true, 0},
        {"Linux console F1", "\x1b[[A", true, 0},
        {"Linux console F5", "\x1b[[E", true, 0},
        {"Linux console F-key not finished", "\x1b[[", false, 0},
        {"a control byte breaks a Linux console F-key", "\x1b[[\r", true, 0},
        {"a colour sequence", "\x1b[0;1;33m", true, 0},
        {"an intermediate before the final", "\x1b[1 q", true, 0},
        {"private parameters", "\x1b[?25h", true, 0},
        {"Alt and a letter", "\x1bx", true, 0},
        {"Escape twice", "\x1b\x1b", true, 0},
        {"CSI not finished", "\x1b[12", false, 0},
        {"SS3 not finished", "\x1bO", false, 0},
        {"a control byte breaks CSI", "\x1b[1\r", true, 0},
        {"a parameter after an intermediate breaks CSI", "\x1b[ 1", true, 0},
        {"a control byte breaks SS3", "\x1bO\x01", true, 0},
        {"longer than kept, still taken to its final", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15C",
         true, 0},
        {"a number too large for a key", "\x1b[99999999999999999999~", true, 0},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const KeySequence seq = decoded(c.bytes);
        EXPECT_EQ(seq.complete, c.complete);
        // Bytes beyond what the decoder keeps still count, as does the control byte that breaks a
        // sequence off.
        EXPECT_EQ(seq.length, c.bytes.size());
        EXPECT_EQ(sequence_key(seq), c.key);
    }
}

// The sysop's terminal takes the same table: Home and End agree on both sides.
TEST(CallerKeySequence, HomeAndEndInEveryTerminalsForm) {
    // Driven by the door's own table, so a form added there is checked against the decoder here.
    for (const TerminalKey& k : HOME_END_SEQUENCES) {
        SCOPED_TRACE(::testing::PrintToString(std::string(k.sequence)));
        const KeySequence seq = decoded(k.sequence);
        EXPECT_TRUE(seq.complete);
        EXPECT_EQ(sequence_key(seq), k.key);
    }
}

TEST(CallerKeySequence, BytesAfterTheFinalAreNotTaken) {
    KeySequence seq = decoded("\x1b[C");
    feed_key_sequence(seq, 'X');
    // Three is ESC, [ and C: the X neither lengthens the finished sequence nor changes its key.
    EXPECT_EQ(seq.length, 3u);
    EXPECT_EQ(sequence_key(seq), CALLER_KEY_RIGHT);
}

class CallerKeysTest : public testing::DoorFixture {
protected:
    void caller_types(const std::string& bytes) {
        caller_sends(bytes);
        service_devices();
    }
};

TEST_F(CallerKeysTest, ALoneEscapeComesAfterAShortWait) {
    remote_session(true);
    caller_types("\x1b");
    const int64_t before = clock_.monotonic_ms();
    EXPECT_EQ(get_key(), 0x1B);
    const int64_t waited = clock_.monotonic_ms() - before;
    // Some wait is needed, since an ESC on its own may still be the start of a sequence.
    EXPECT_GT(waited, 0);
    EXPECT_LE(waited, 1000);
}

TEST_F(CallerKeysTest, SequencesBetweenKeysLeaveTheKeysAlone) {
    remote_session(true);
    caller_types("a\x1b[Cb\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17mc\x1bOHd\x1b[[Ae\x1b[[Ef");
    // Letters come back in upper case, and each sequence without a key yields one KEY_NONE in its
    // place. A byte leaking out of a sequence would shift the rest of the list.
    const uint16_t expected[] = {'A', CALLER_KEY_RIGHT, 'B', KEY_NONE, 'C', CALLER_KEY_HOME,
                                 'D', KEY_NONE,         'E', KEY_NONE, 'F'};
    for (uint16_t key : expected)
        EXPECT_EQ(get_key(), key);
    EXPECT_EQ(get_key(), KEY_NONE);
}

}  // namespace
}  // namespace quill
