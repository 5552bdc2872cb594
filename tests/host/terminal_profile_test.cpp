/*
 * Drives the UTF-8 translation in both directions, the line wrapper that applies it and the
 * terminal probe that picks the profile. Encoder and decoder get whole strings and single bytes,
 * since both must carry a half-seen sequence from one call to the next. The wrapper is tested over
 * a MemoryLine: the caller's typing goes into input, and what was sent is read back from output or
 * sent(). Cursor reports link the parts, being the probe's answers and, when late, something the
 * wrapper takes out of the input.
 */
#include "host/terminal_profile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/code_page_437.h"

namespace quill {
namespace {

std::string encode(const std::string& pc) {
    Utf8Encoder e;
    std::string out;
    e.encode(reinterpret_cast<const uint8_t*>(pc.data()), pc.size(), out);
    return out;
}

// One decoder gets each byte in a call of its own, so a character such as C3 A9 is finished only
// on the second call.
std::string decode_bytewise(const std::string& utf8) {
    Utf8Decoder d;
    std::string out;
    for (char c : utf8) {
        const auto b = static_cast<uint8_t>(c);
        d.decode(&b, 1, out);
    }
    return out;
}

TEST(Utf8Profile, SendsThePcCharactersAsUtf8) {
    EXPECT_EQ(encode("\xc9\xcd\xbb A\x1b[1;33m\r\n"), "\u2554\u2550\u2557 A\x1b[1;33m\r\n");
    EXPECT_EQ(encode("\xb0\xb1\xb2\xdb\xfe\xff"), "\u2591\u2592\u2593\u2588\u25a0\u00a0");
    // Control bytes are the terminal's, not the PC's glyphs.
    EXPECT_EQ(encode(std::string("\x07\x08\x0c\x00", 4)), std::string("\x07\x08\x0c\x00", 4));
}

TEST(Utf8Profile, HomesTheCursorAfterEveryClearEvenSplit) {
    EXPECT_EQ(encode("a\x1b[2Jb\x1b[2J"), "a\x1b[2J\x1b[Hb\x1b[2J\x1b[H");
    // The first ESC leads nowhere and the second opens the clear, so matching has to begin again
    // at a repeated ESC.
    EXPECT_EQ(encode("\x1b\x1b[2J"), "\x1b\x1b[2J\x1b[H");
    // Erasing a line (2K) or from the cursor to the end of the screen (J without 2) is no full
    // clear, so no home is added.
    EXPECT_EQ(encode("\x1b[2K\x1b[J"), "\x1b[2K\x1b[J");
    Utf8Encoder e;
    std::string out;
    for (char c : std::string("\x1b[2J")) {
        const auto b = static_cast<uint8_t>(c);
        e.encode(&b, 1, out);
    }
    EXPECT_EQ(out, "\x1b[2J\x1b[H");
}

TEST(Utf8Profile, EveryPcByteComesBackFromItsUtf8) {
    for (int b = 0x80; b < 0x100; ++b) {
        SCOPED_TRACE(b);
        const std::string pc(1, static_cast<char>(b));
        EXPECT_EQ(decode_bytewise(encode(pc)), pc);
    }
}

TEST(Utf8Profile, DropsWhatThePcCannotShowWhole) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Literals stop before "B" because B is a hex digit and would be read as part of the escape.
    // In the case cut short by a lead, E2 82 is dropped when C3 arrives, yet C3 still opens e
    // acute, giving 82.
    const Case cases[] = {
        {"ASCII", "12 ELM STREET\r", "12 ELM STREET\r"},
        {"e acute", "CAF\xc3\xa9", "CAF\x82"},
        {"no PC glyph (euro)",
         "A\xe2\x82\xac"
         "B",
         "AB"},
        {"emoji",
         "A\xf0\x9f\x98\x80"
         "B",
         "AB"},
        {"stray continuation",
         "A\x80\xbf"
         "B",
         "AB"},
        {"cut short by ASCII",
         "A\xc3"
         "B",
         "AB"},
        {"cut short by a lead", "A\xe2\x82\xc3\xa9", "A\x82"},
        {"overlong slash",
         "A\xc0\xaf"
         "B",
         "AB"},
        {"overlong e acute",
         "A\xe0\x83\xa9"
         "B",
         "AB"},
        {"surrogate",
         "A\xed\xa0\x80"
         "B",
         "AB"},
        {"beyond Unicode",
         "A\xf4\x90\x80\x80"
         "B",
         "AB"},
        {"never UTF-8",
         "A\xfe\xff"
         "B",
         "AB"},
        {"a glyph of the control range is not a control",
         "A\xe2\x98\xba"
         "B",
         "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode_bytewise(c.in), c.out);
        Utf8Decoder whole;
        std::string out;
        whole.decode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out);
        EXPECT_EQ(out, c.out);
    }
}

TEST(Utf8Profile, TheLineEncodesDecodesAndResetsAtTheEnd) {
    auto memory = std::make_unique<MemoryLine>();
    // The wrapper takes ownership below, so this pointer is good only while line lives.
    MemoryLine* raw = memory.get();
    raw->input = "CAF\xc3\xa9\r";
    ProfileLine line(std::move(memory), true, true, 0);
    uint8_t buf[16];
    const std::size_t n = line.read(buf, sizeof buf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "CAF\x82\r");
    // Five bytes: four for the clear, then B3. The clear gains its home, B3 becomes U+2502, and
    // restore adds the closing reset.
    line.write(reinterpret_cast<const uint8_t*>("\x1b[2J\xb3"), 5);
    line.restore();
    EXPECT_EQ(raw->output, "\x1b[2J\x1b[H\u2502\x1b[0m");
}

TEST(Utf8Profile, AnAsciiCallerGetsNoResetSequence) {
    auto memory = std::make_unique<MemoryLine>();
    MemoryLine* raw = memory.get();
    ProfileLine line(std::move(memory), true, false, 0);
    line.write(reinterpret_cast<const uint8_t*>("\xb3"), 1);
    line.restore();
    EXPECT_EQ(raw->sent(), "\u2502");
}

TEST(CursorReports, FoundOnlyWhole) {
    CursorReport r;
    // Offsets count from 0: x is 0, ESC is 1 and R is 8, so end, one past the report, is 9.
    ASSERT_TRUE(find_cursor_report("x\x1b[12;34Ry", 0, r));
    EXPECT_EQ(r.row, 12);
    EXPECT_EQ(r.column, 34);
    EXPECT_EQ(r.begin, 1u);
    EXPECT_EQ(r.end, 9u);
    EXPECT_FALSE(find_cursor_report("\x1b[12;34", 0, r));
    // An arrow key, a report without a row and one without a column do not count.
    EXPECT_FALSE(find_cursor_report("\x1b[A\x1b[;5R\x1b[1;R", 0, r));
    ASSERT_TRUE(find_cursor_report("\x1b[\x1b[1;2R", 0, r));
    EXPECT_EQ(r.begin, 2u);
}

TEST(CursorReports, LateAnswersNeverReachTheDoor) {
    auto memory = std::make_unique<MemoryLine>();
    // The arrow key ESC[A between the two due reports has to pass through untouched.
    memory->input = "Y\x1b[1;1R\x1b[A\x1b[1;3RN\x1b[5;5R";
    ProfileLine line(std::move(memory), false, true, 2);
    uint8_t buf[64];
    const std::size_t n = line.read(buf, sizeof buf);
    // Two answers were due; the third report is the caller's own business.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "Y\x1b[AN\x1b[5;5R");
}

// A terminal on a memory line: answers the probe's two questions as told.
ProbeResult probe_with(const std::string& answers, std::string* sent = nullptr) {
    MemoryLine line;
    line.input = answers;
    ProbeResult r = probe_terminal(line, 300);
    if (sent != nullptr) *sent = line.sent();
    return r;
}

TEST(TerminalProbe, PicksTheProfileFromTheAnswers) {
    std::string sent;
    ProbeResult vt = probe_with("\x1b[7;12R\x1b[1;2R", &sent);
    EXPECT_EQ(sent, TERMINAL_PROBE);
    EXPECT_EQ(vt.profile, TerminalProfile::UTF8);
    EXPECT_EQ(vt.answers, 2);
    EXPECT_FALSE(vt.clear_homes);

    ProbeResult bbs = probe_with("\x1b[1;1R\x1b[1;3R");
    EXPECT_EQ(bbs.profile, TerminalProfile::CP437);
    EXPECT_TRUE(bbs.clear_homes);

    ProbeResult silent = probe_with("");
    EXPECT_EQ(silent.profile, TerminalProfile::CP437);
    EXPECT_EQ(silent.answers, 0);

    // One answer of the two is not enough to leave CP437, though it is still counted.
    ProbeResult half = probe_with("\x1b[1;1R");
    EXPECT_EQ(half.profile, TerminalProfile::CP437);
    EXPECT_EQ(half.answers, 1);
}

TEST(TerminalProbe, ParsesTheSettingStrictly) {
    // Starting from AUTO shows that a null setting really writes CP437.
    TerminalProfile p = TerminalProfile::AUTO;
    EXPECT_TRUE(parse_terminal_profile(nullptr, p));
    EXPECT_EQ(p, TerminalProfile::CP437);
    EXPECT_TRUE(parse_terminal_profile("utf8", p));
    EXPECT_EQ(p, TerminalProfile::UTF8);
    EXPECT_TRUE(parse_terminal_profile("auto", p));
    EXPECT_EQ(p, TerminalProfile::AUTO);
    EXPECT_FALSE(parse_terminal_profile("UTF-8", p));
}

}  // namespace
}  // namespace quill
