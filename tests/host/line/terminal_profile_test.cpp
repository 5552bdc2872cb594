/*
 * Checks the translation between the door's code page 437 bytes and a caller's terminal, and the
 * probe that finds out what that terminal is. Encoder and decoder are tried alone first, whole and
 * byte by byte, because both keep unfinished sequences between calls. ProfileLine then applies
 * them over a MemoryLine according to its ProfileSettings, and also drops late cursor reports,
 * homes the cursor after clears and resets the terminal on restore. The probe tests feed prepared
 * cursor reports and read the profile, the clear behaviour and the screen size from them.
 */
#include "host/line/terminal_profile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/code_page_437.h"

namespace quill {
namespace {

// The defaults with what f changes.
template <class F>
ProfileSettings settings_with(F f) {
    ProfileSettings s;
    f(s);
    return s;
}

std::string encode(const std::string& pc) {
    Utf8Encoder e;
    std::string out;
    e.encode(reinterpret_cast<const uint8_t*>(pc.data()), pc.size(), out);
    return out;
}

// One decoder gets a single byte per call, so it has to remember a character begun in earlier
// calls; the result must match decoding in one piece.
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
    // Each byte from 0x80 up becomes one character of two or three bytes, such as 0xC9 to U+2554,
    // while escape sequences and line ends pass unchanged.
    EXPECT_EQ(encode("\xc9\xcd\xbb A\x1b[1;33m\r\n"), "\u2554\u2550\u2557 A\x1b[1;33m\r\n");
    EXPECT_EQ(encode("\xb0\xb1\xb2\xdb\xfe\xff"), "\u2591\u2592\u2593\u2588\u25a0\u00a0");
    // Control bytes are the terminal's, not the PC's glyphs.
    EXPECT_EQ(encode(std::string("\x07\x08\x0c\x00", 4)), std::string("\x07\x08\x0c\x00", 4));
}

TEST(Utf8Profile, HomesTheCursorAfterEveryClearEvenSplit) {
    EXPECT_EQ(encode("a\x1b[2Jb\x1b[2J"), "a\x1b[2J\x1b[Hb\x1b[2J\x1b[H");
    // The second ESC must start the match anew; a matcher that gave up there would miss the clear.
    EXPECT_EQ(encode("\x1b\x1b[2J"), "\x1b\x1b[2J\x1b[H");
    // Erasing a line, or a J without the 2, is no full clear, and homing after it would move the
    // cursor from where the door left it.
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
    // Coming back unchanged also proves that no two of these 128 bytes share a character. Lower
    // bytes are left out.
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
    // Dropping takes the bad bytes only: in E2 82 C3 A9 the cut-off start goes, and C3 A9 still
    // gives 0x82. The overlong forms C0 AF and E0 83 A9 would come out as a slash and an e acute
    // if their length were not checked. E2 98 BA is U+263A, the glyph of PC byte 0x01, which the
    // door would take for a control byte.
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
        // The same input in one call, with a fresh decoder so that nothing is left over from the
        // bytewise run.
        Utf8Decoder whole;
        std::string out;
        whole.decode(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out);
        EXPECT_EQ(out, c.out);
    }
}

TEST(Utf8Profile, TheLineEncodesDecodesAndResetsAtTheEnd) {
    auto memory = std::make_unique<MemoryLine>();
    MemoryLine* raw = memory.get();
    raw->input = "CAF\xc3\xa9\r";
    ProfileLine line(std::move(memory), settings_with([](ProfileSettings& s) { s.utf8 = true; }));
    uint8_t buf[16];
    const std::size_t n = line.read(buf, sizeof buf);
    // The two bytes of the e acute shrink to one, so six bytes of input make a read of five.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "CAF\x82\r");
    line.write(reinterpret_cast<const uint8_t*>("\x1b[2J\xb3"), 5);
    // Restore comes without a flush before it, and still the written text goes out ahead of the
    // reset ESC[0m.
    line.restore();
    EXPECT_EQ(raw->output, "\x1b[2J\x1b[H\u2502\x1b[0m");
}

TEST(Utf8Profile, AnAsciiCallerGetsNoResetSequence) {
    auto memory = std::make_unique<MemoryLine>();
    MemoryLine* raw = memory.get();
    // The two settings are independent: the character is still encoded as UTF-8, only the closing
    // ESC[0m is left out.
    ProfileLine line(std::move(memory), settings_with([](ProfileSettings& s) {
                         s.utf8 = true;
                         s.ansi = false;
                     }));
    line.write(reinterpret_cast<const uint8_t*>("\xb3"), 1);
    line.restore();
    EXPECT_EQ(raw->sent(), "\u2502");
}

TEST(CursorReports, FoundOnlyWhole) {
    CursorReport r;
    ASSERT_TRUE(find_cursor_report("x\x1b[12;34Ry", 0, r));
    EXPECT_EQ(r.row, 12);
    EXPECT_EQ(r.column, 34);
    EXPECT_EQ(r.begin, 1u);
    // The end is one past the R: ESC stands at 1 and R at 8, so the report is the range from 1 up
    // to but not including 9.
    EXPECT_EQ(r.end, 9u);
    EXPECT_FALSE(find_cursor_report("\x1b[12;34", 0, r));
    // A cursor key, a report without its row and one without its column: both numbers have to be
    // there.
    EXPECT_FALSE(find_cursor_report("\x1b[A\x1b[;5R\x1b[1;R", 0, r));
    // The broken start at 0 is given up when a new ESC comes, and the search finds the report that
    // begins at 2.
    ASSERT_TRUE(find_cursor_report("\x1b[\x1b[1;2R", 0, r));
    EXPECT_EQ(r.begin, 2u);
}

TEST(CursorReports, LateAnswersNeverReachTheDoor) {
    auto memory = std::make_unique<MemoryLine>();
    // The cursor key ESC[A between the reports is neither dropped nor counted as one of the
    // answers due.
    memory->input = "Y\x1b[1;1R\x1b[A\x1b[1;3RN\x1b[5;5R";
    ProfileLine line(std::move(memory),
                     settings_with([](ProfileSettings& s) { s.reports_due = 2; }));
    uint8_t buf[64];
    const std::size_t n = line.read(buf, sizeof buf);
    // Two answers were due; the third report is the caller's own business.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), n), "Y\x1b[AN\x1b[5;5R");
}

// A terminal on a memory line: answers the probe's questions as told.
ProbeResult probe_with(const std::string& answers, std::string* sent = nullptr) {
    MemoryLine line;
    line.input = answers;
    ProbeResult r = probe_terminal(line, 300);
    if (sent != nullptr) *sent = line.sent();
    return r;
}

TEST(TerminalProbe, AsksAndHomesTheCursorAtTheEnd) {
    std::string sent;
    // With no answers at all the complete probe is still sent, including the homing at its end, so
    // a silent terminal is left with its cursor at the top too.
    probe_with("", &sent);
    EXPECT_EQ(sent, TERMINAL_PROBE);
    const std::string probe = TERMINAL_PROBE;
    EXPECT_EQ(probe.substr(probe.size() - 3), "\x1b[H");
}

TEST(TerminalProbe, ReadsTheTerminalFromTheAnswers) {
    struct Case {
        const char* name;
        std::string answers;
        TerminalProfile profile;
        // Counts the reports taken as answers; letters and cursor keys between them add nothing.
        int answered;
        bool clear_homes;
        int columns;
        int rows;
    };
    // The answers count by their order. The first tells whether a clear homes the cursor: 1;1
    // does, 2;2 does not. The second tells the profile by its column, 2 for UTF-8 and 3 for CP437.
    // The third is the corner, row first, so 50;132 is 132 columns by 50 rows. A column of 5000
    // voids the whole size, though the answer is still counted. Without a second answer the
    // profile stays CP437.
    const Case cases[] = {
        {"a UTF-8 VT terminal", "\x1b[2;2R\x1b[1;2R\x1b[50;132R", TerminalProfile::UTF8, 3, false,
         132, 50},
        {"an ANSI-BBS terminal", "\x1b[1;1R\x1b[1;3R\x1b[25;80R", TerminalProfile::CP437, 3, true,
         80, 25},
        {"a VT terminal behind a converting BBS", "\x1b[2;2R\x1b[1;3R\x1b[24;40R",
         TerminalProfile::CP437, 3, false, 40, 24},
        {"answers in one read with noise between", "x\x1b[1;1Ry\x1b[1;2R\x1b[A\x1b[30;100R",
         TerminalProfile::UTF8, 3, true, 100, 30},
        {"a corner too far to be a screen", "\x1b[1;1R\x1b[1;3R\x1b[25;5000R",
         TerminalProfile::CP437, 3, true, 0, 0},
        {"silence", "", TerminalProfile::CP437, 0, false, 0, 0},
        {"only one answer", "\x1b[1;1R", TerminalProfile::CP437, 1, true, 0, 0},
        {"no corner", "\x1b[1;1R\x1b[1;2R", TerminalProfile::UTF8, 2, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeResult r = probe_with(c.answers);
        EXPECT_EQ(r.profile, c.profile);
        EXPECT_EQ(r.answers, c.answered);
        EXPECT_EQ(r.clear_homes, c.clear_homes);
        EXPECT_EQ(r.size.columns, c.columns);
        EXPECT_EQ(r.size.rows, c.rows);
    }
}

TEST(Cp437Profile, HomesAfterClearsOnlyWhenTheTerminalDoesNot) {
    for (bool home : {false, true}) {
        SCOPED_TRACE(home);
        auto memory = std::make_unique<MemoryLine>();
        MemoryLine* raw = memory.get();
        ProfileLine line(std::move(memory),
                         settings_with([home](ProfileSettings& s) { s.home_after_clear = home; }));
        // A clear split over two writes is still one clear.
        const std::string first = "\xb3\x1b[40m\x1b[2";
        const std::string second = "J\xdc\x1b[2K";
        line.write(reinterpret_cast<const uint8_t*>(first.data()), first.size());
        line.write(reinterpret_cast<const uint8_t*>(second.data()), second.size());
        line.flush();
        // The home belongs straight after the J and before 0xDC, or that character would be drawn
        // where the cursor stood before the clear. The PC bytes themselves go out unchanged, and
        // ESC[40m and ESC[2K get no home.
        EXPECT_EQ(raw->output,
                  home ? "\xb3\x1b[40m\x1b[2J\x1b[H\xdc\x1b[2K" : "\xb3\x1b[40m\x1b[2J\xdc\x1b[2K");
    }
}

TEST(TerminalProbe, TheLineBelowKnowsTheSizeBetterThanTheProbe) {
    // A memory line whose size the test can change while the ProfileLine above it is in use.
    struct SizedLine : MemoryLine {
        ScreenSize size;
        ScreenSize screen_size() override { return size; }
    };
    auto memory = std::make_unique<SizedLine>();
    SizedLine* raw = memory.get();
    ProfileLine line(std::move(memory), settings_with([](ProfileSettings& s) {
                         s.size = {132, 50};
                     }));
    // The line below has no size of its own yet, so the one from the settings is given.
    EXPECT_EQ(line.screen_size().columns, 132);
    raw->size = {100, 40};  // telnet's window size after a resize
    // The size is asked for anew on each call; one copied at the start would still say 132 here.
    EXPECT_EQ(line.screen_size().columns, 100);
    EXPECT_EQ(line.screen_size().rows, 40);
}

TEST(TerminalProbe, ParsesTheSettingStrictly) {
    // Starts as AUTO so that the CP437 set for a missing setting can be told from a value left
    // alone.
    TerminalProfile p = TerminalProfile::AUTO;
    EXPECT_TRUE(parse_terminal_profile(nullptr, p));
    EXPECT_EQ(p, TerminalProfile::CP437);
    EXPECT_TRUE(parse_terminal_profile("utf8", p));
    EXPECT_EQ(p, TerminalProfile::UTF8);
    EXPECT_TRUE(parse_terminal_profile("auto", p));
    EXPECT_EQ(p, TerminalProfile::AUTO);
    // The spelling has to match exactly: capitals and a hyphen make it a different, refused word.
    EXPECT_FALSE(parse_terminal_profile("UTF-8", p));
}

}  // namespace
}  // namespace quill
