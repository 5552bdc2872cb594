/*
 * Feeds raw telnet streams to a TelnetFilter and compares what is left for the door, the window
 * size it learned and the bytes it sends back. The helpers build streams from command bytes and
 * cut them into pieces, because the filter must carry its state from one receive call to the next.
 * The TelnetLine tests then put the same filtering over a MemoryLine, whose input and output stand
 * for the caller's side. There a command takes effect only when a read passes over it.
 */
#include "host/line/telnet_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quill {
namespace {

// These are strings rather than bytes so that streams can be joined with +. Joining also ends a
// hex escape: written in one literal, "\x01" followed by "A" would be read as a single longer
// escape.
const std::string IAC = "\xff";
const std::string WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string SB = "\xfa", SE = "\xf0";

// One filter and one output string serve all the pieces, so a command begun in one piece has to be
// finished by the next, and the results add up.
std::string receive_in_pieces(const std::vector<std::string>& pieces) {
    TelnetFilter filter;
    std::string out;
    for (const std::string& p : pieces)
        filter.receive(reinterpret_cast<const uint8_t*>(p.data()), p.size(), out);
    return out;
}

// Every split of the stream: the data must not depend on where reads end.
void expect_every_split(const std::string& stream, const std::string& data) {
    // The cuts may coincide or lie at either end, so empty pieces are tried as well. A stream of 4
    // bytes such as x IAC IAC y gives 15 splits.
    for (std::size_t a = 0; a <= stream.size(); ++a) {
        for (std::size_t b = a; b <= stream.size(); ++b) {
            SCOPED_TRACE("split at " + std::to_string(a) + " and " + std::to_string(b));
            // A failed assertion leaves only this helper: the remaining splits of the stream are
            // skipped, but the caller goes on to its next case.
            ASSERT_EQ(
                receive_in_pieces({stream.substr(0, a), stream.substr(a, b - a), stream.substr(b)}),
                data);
        }
    }
}

TEST(TelnetFilter, TakesCommandsOutOfTheCallersBytes) {
    struct Case {
        const char* name;
        std::string stream;
        std::string data;
    };
    // The explicit length is needed because the first byte is NUL, which would otherwise end the
    // string at once. The four bytes are two big-endian numbers, 0x0050 = 80 columns and 0x0019 =
    // 25 rows.
    const std::string naws = IAC + SB + "\x1f" + std::string("\x00\x50\x00\x19", 4) + IAC + SE;
    const std::string ttype = IAC + SB + "\x18" + std::string("\x00", 1) + "ANSI" + IAC + SE;
    const Case cases[] = {
        {"negotiation in a field", "12 ELM" + IAC + WILL + "\x22" + " STREET", "12 ELM STREET"},
        {"every negotiation verb",
         IAC + DO + "\x01" + "A" + IAC + DONT + "\x03" + IAC + WONT + "\x18" + "B" + IAC + WILL +
             "\x1f",
         "AB"},
        {"window size and terminal type", naws + "Y" + ttype + "N", "YN"},
        {"IAC inside a subnegotiation",
         IAC + SB + "\x1f" + IAC + IAC + "\x10" + IAC + IAC + "\x20" + IAC + SE + "Z", "Z"},
        {"plain commands", "A" + IAC + "\xf1" + "B" + IAC + "\xf3" + "C" + IAC + "\xf9", "ABC"},
        {"IAC IAC is the data byte", "x" + IAC + IAC + "y", "x\xffy"},
        {"CR NUL is one Enter",
         std::string("1\r\0"
                     "2",
                     4),
         "1\r2"},
        {"CR LF is one Enter", "1\r\n2", "1\r2"},
        {"a lone CR and a lone LF stay", "1\r2\n3", "1\r2\n3"},
        {"CR negotiation LF", "1\r" + IAC + WILL + "\x01" + "\n2", "1\r2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_every_split(c.stream, c.data);
    }
}

// Builds a whole window size report, each side as two bytes with the high one first. For 255 by 24
// the sizes become 00 FF FF 00 18: five bytes, since the FF is doubled.
std::string naws(int columns, int rows) {
    std::string sizes;
    for (int side : {columns, rows}) {
        for (int byte : {side >> 8, side & 0xFF}) {
            sizes.push_back(static_cast<char>(byte));
            // Left single, the FF would be taken together with the byte after it as a command, and
            // the sizes would come apart.
            if (byte == 0xFF) sizes += IAC;  // doubled inside a subnegotiation too
        }
    }
    return IAC + SB + "\x1f" + sizes + IAC + SE;
}

TEST(TelnetFilter, KeepsTheWindowSizeTheClientReports) {
    struct Case {
        const char* name;
        std::string stream;
        int columns;
        int rows;
    };
    // Zero by zero means that no size is known. In the last case the bytes 00 84 00 32 would read
    // as 132 by 50, so a filter that ignored the option number would be caught.
    const Case cases[] = {
        {"none", "Y" + IAC + WILL + "\x1f", 0, 0},
        {"132 x 50", "A" + naws(132, 50) + "B", 132, 50},
        {"a width with a 0xFF byte", naws(255, 24), 255, 24},
        {"a width over 255", naws(0x1FF, 0x100), 0x1FF, 0x100},
        {"the last report counts", naws(132, 50) + "x" + naws(40, 25), 40, 25},
        {"a zero keeps what was known", naws(100, 30) + naws(0, 0), 100, 30},
        {"too short is no size", IAC + SB + "\x1f" + std::string("\x00\x50", 2) + IAC + SE, 0, 0},
        {"another option's bytes",
         IAC + SB + "\x18" + std::string("\x00\x84\x00\x32", 4) + IAC + SE, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Split anywhere: the size does not depend on where reads end.
        for (std::size_t at = 0; at <= c.stream.size(); ++at) {
            // A new filter for each split, since a size kept from the round before would hide a
            // report that was missed.
            TelnetFilter filter;
            std::string data;
            filter.receive(reinterpret_cast<const uint8_t*>(c.stream.data()), at, data);
            filter.receive(reinterpret_cast<const uint8_t*>(c.stream.data()) + at,
                           c.stream.size() - at, data);
            ASSERT_EQ(filter.window_size().columns, c.columns) << "split at " << at;
            ASSERT_EQ(filter.window_size().rows, c.rows) << "split at " << at;
        }
    }
}

TEST(TelnetLine, ReportsTheWindowSizeOnceItHasArrived) {
    auto memory = std::make_unique<MemoryLine>();
    memory->input = "N" + naws(132, 43) + "\r";
    TelnetLine line(std::move(memory));
    // The report still lies unread in the memory line, so there is no size yet.
    EXPECT_EQ(line.screen_size().columns, 0);
    uint8_t buf[64];
    const std::size_t n = line.read(buf, sizeof buf);
    // The CR at the end is handed over in this same read, not held back to see whether an LF or
    // NUL follows.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "N\r");
    EXPECT_EQ(line.screen_size().columns, 132);
    EXPECT_EQ(line.screen_size().rows, 43);
}

TEST(TelnetFilter, DropsASubnegotiationTooLongForTheParser) {
    // The doubled IAC near the end checks that skipping still tells IAC IAC from IAC SE: taken for
    // the end, it would let the "B" through as data.
    const std::string huge =
        IAC + SB + "\x18" + std::string(40000, 'A') + IAC + IAC + "B" + IAC + SE;
    EXPECT_EQ(receive_in_pieces({"x" + huge + "y"}), "xy");
    EXPECT_EQ(receive_in_pieces({"x", huge.substr(0, 20000), huge.substr(20000), "y"}), "xy");
}

// The parser warns of these too, but each subnegotiation is over when it
// does: the caller's next bytes are data.
TEST(TelnetFilter, KeepsTheDataAfterAFaultySubnegotiation) {
    const std::string faulty[] = {
        IAC + SB + "\x18" + std::string("\x00", 1) + "x" + IAC + "q",  // IAC then no SE
        IAC + SB + "\x5d" + "ab" + IAC + SE,                           // an unfinished ZMP frame
        IAC + SB + "\x18" + "\x07" + IAC + SE,                         // no such TTYPE request
        IAC + SB + "\x27" + "\x09\x03" + IAC + SE,                     // no such ENVIRON command
        IAC + SB + "\x46" + "\x09" + IAC + SE,                         // MSSP without a variable
    };
    for (const std::string& sb : faulty) {
        SCOPED_TRACE(sb);
        // In the first case the "q" after the stray IAC belongs to the faulty command and is
        // dropped with it; data starts again at "y".
        EXPECT_EQ(receive_in_pieces({"x" + sb + "yz"}), "xyz");
        // Here the call ends right after the fault, so the filter must already be back among the
        // data when the next one starts.
        EXPECT_EQ(receive_in_pieces({"x" + sb, "y", "z"}), "xyz");
    }
}

TEST(TelnetFilter, DoublesIacInWhatTheDoorSends) {
    TelnetFilter filter;
    std::string out;
    // The literal is broken before "b" because b is a hex digit and would join the escape. Three
    // of its five bytes are 0xFF, so eight go out.
    const std::string text =
        "a\xff"
        "b\xff\xff";
    filter.send(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    EXPECT_EQ(out,
              "a\xff\xff"
              "b\xff\xff\xff\xff");
}

TEST(TelnetFilter, NeverAnswersANegotiation) {
    TelnetFilter filter;
    std::string data;
    // Requests like these normally call for a reply, so one that the filter had queued would show
    // up in front of the "ok" below.
    const std::string asks = IAC + DO + "\x01" + IAC + WILL + "\x03" + IAC + DO + "\x18" + IAC +
                             SB + "\x18" + "\x01" + IAC + SE;
    filter.receive(reinterpret_cast<const uint8_t*>(asks.data()), asks.size(), data);
    EXPECT_EQ(data, "");
    // Whatever the parser would have sent goes out only with the door's own
    // bytes: here there is nothing but the two letters.
    std::string out;
    filter.send(reinterpret_cast<const uint8_t*>("ok"), 2, out);
    EXPECT_EQ(out, "ok");
}

TEST(TelnetLine, FiltersWhatTheLineCarries) {
    auto memory = std::make_unique<MemoryLine>();
    // The line takes over the memory line, so this plain pointer is the way to look at it
    // afterwards; it is good only while the line lives.
    MemoryLine* raw = memory.get();
    raw->input = "A" + IAC + WILL + "\x22" + "B\r" + std::string("\0", 1) + IAC + IAC;
    TelnetLine line(std::move(memory));
    uint8_t buf[64];
    std::string got;
    // Several reads let the line hand over its bytes in portions; a read that brings nothing
    // appends nothing.
    for (int i = 0; i < 4; ++i) {
        std::size_t n = line.read(buf, sizeof buf);
        got.append(reinterpret_cast<char*>(buf), n);
    }
    EXPECT_EQ(got, "AB\r\xff");
    line.write(reinterpret_cast<const uint8_t*>("\xff"), 1);
    line.flush();
    EXPECT_EQ(raw->output, "\xff\xff");
}

TEST(TelnetLine, TheWayOutSeesTheLineUnderneath) {
    // The quiet close drains the line and keeps a modem's pause: both
    // are the inner line's to say.
    for (bool modem : {false, true}) {
        auto memory = std::make_unique<MemoryLine>();
        MemoryLine* raw = memory.get();
        raw->modem = modem;
        TelnetLine line(std::move(memory));
        line.write(reinterpret_cast<const uint8_t*>("bye"), 3);
        // No flush comes first: drain itself has to get the written bytes out to the line
        // underneath.
        EXPECT_TRUE(line.drain(100));
        EXPECT_EQ(raw->output, "bye");
        // Both values are tried, so a wrapper with a fixed answer of its own would fail one round.
        EXPECT_EQ(line_is_modem(line), modem);
    }
}

}  // namespace
}  // namespace quill
