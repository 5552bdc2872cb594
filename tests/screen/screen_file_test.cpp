#include "screen/screen_file.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "door/terminal_output.h"
#include "model/door_session.h"
#include "model/fixed_text.h"
#include "screen/screen_boxes.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::DoorFixture;
using testing::NO_EXIT;
using testing::run_to_exit;

// 17 + 32 + 17 = 66 characters, the full width of the prompt bar, so the text is centred and
// covers the whole bar.
const std::string ENTER_PROMPT =
    std::string(17, ' ') + "Press [ENTER] key to continue..." + std::string(17, ' ');
const std::string YES_NO = "       [Y]es to continue or [N]o to quit reading : ";
const std::string YES_NO_R = "   [Y]es to continue, [N]o to quit or [R]edisplay file : ";

std::vector<std::string> numbered(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i <= to; ++i)
        lines.push_back("Line " + std::to_string(i));
    return lines;
}

// The last line gets its CR LF too; cases that need other line ends write their bytes by hand.
std::string as_file(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// Screen files live in the working directory: each test gets its own.
class ScreenFileTest : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        old_dir_ = fs::current_path();
        // The process number keeps test programs that run at the same time apart, and the test
        // name separates the tests of one program. A parameterised test has a slash in its name,
        // as in PagesTheFile/0, so the path can be nested and needs create_directories.
        dir_ = fs::temp_directory_path() /
               ("quill_screen_file_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same number would otherwise bring its
        // files into this test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The process has to leave the directory before it is removed, or it would be left
        // standing in one that no longer exists.
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
        DoorFixture::TearDown();
    }

    void write_file(const std::string& name, const std::string& bytes) {
        // Binary mode keeps CR LF, lone LF and Ctrl-Z as given. The temporary stream is closed at
        // the end of the statement, so the bytes are in the file before the door opens it.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    // Draws the title for the mode now set, so remote_session must come first. It clears the
    // received bytes before and after, which discards any output not yet checked.
    std::string frame() {
        clear_received();
        draw_title_box();
        std::string s = caller_received();
        clear_received();
        return s;
    }

    // One ASCII page: the frame, the lines, an empty line, the prompt, then
    // the answer's echo and line end.
    std::string ascii_page(const std::vector<std::string>& lines, const std::string& prompt,
                           const std::string& echo) {
        std::string s = frame();
        for (const std::string& l : lines)
            s += l + "\r\n";
        return s + "\r\n" + prompt + echo + "\r\n";
    }

    fs::path dir_;
    fs::path old_dir_;
};

struct AsciiCase {
    const char* what;
    std::string file;
    PageMode mode;
    // Holds the replies to all the prompts of the case in one string, each ended by its own "\r".
    std::string answers;
    // Pages as (lines, prompt, echo).
    std::vector<std::tuple<std::vector<std::string>, std::string, std::string>> pages;
};

void PrintTo(const AsciiCase& c, std::ostream* os) {
    *os << c.what;
}

const std::string LONG_LINE = [] {
    std::string s;
    // The characters run from '!' to 'z' and repeat after 90, so two cuts at different places look
    // different: position 0 holds '!', position 127 holds 'F' (127 % 90 = 37).
    for (int i = 0; i < 200; ++i)
        s += static_cast<char>('!' + i % 90);
    return s;
}();

const std::string LINE_127 = std::string(127, 'q');

class ScreenFileAsciiTest : public ScreenFileTest,
                            public ::testing::WithParamInterface<AsciiCase> {};

TEST_P(ScreenFileAsciiTest, PagesTheFile) {
    const AsciiCase& c = GetParam();
    remote_session(false);
    // Written in lower case and asked for in upper case, so the file must be found whatever the
    // case of its name. The ANSI test has it the other way round.
    write_file("welcome.scr", c.file);

    std::string expected;
    // ascii_page draws a real frame and clears the line each time, so the whole expectation is
    // finished before the answers are queued.
    for (const auto& [lines, prompt, echo] : c.pages)
        expected += ascii_page(lines, prompt, echo);

    clear_received();
    caller_sends(c.answers);
    EXPECT_EQ(run_to_exit([&] { show_screen_file("WELCOME.SCR", c.mode); }), NO_EXIT) << c.what;
    EXPECT_EQ(caller_received(), expected) << c.what;
}

// An ASCII page holds 18 lines, so 20 lines make pages of 18 and 2. A full page asks the question
// of its mode even when the file ends there: 18 lines give that prompt and then a page with no
// lines and the ENTER prompt. Long lines are taken 127 characters at a time and each piece shows
// its first 66: of 200 characters, 0 to 65 and 127 to 192 appear. Ctrl-Z ends the text, whatever
// follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFileAsciiTest,
    ::testing::Values(
        AsciiCase{"five lines",
                  as_file(numbered(1, 5)),
                  PAGE_YES_NO_REDISPLAY,
                  "\r",
                  {{numbered(1, 5), ENTER_PROMPT, ""}}},
        AsciiCase{"exactly one page",
                  as_file(numbered(1, 18)),
                  PAGE_YES_NO_REDISPLAY,
                  "Y\r\r",
                  {{numbered(1, 18), YES_NO_R, "Y"}, {{}, ENTER_PROMPT, ""}}},
        AsciiCase{"N stops",
                  as_file(numbered(1, 20)),
                  PAGE_YES_NO_REDISPLAY,
                  "N\r",
                  {{numbered(1, 18), YES_NO_R, "N"}}},
        AsciiCase{"R redisplays",
                  as_file(numbered(1, 20)),
                  PAGE_YES_NO_REDISPLAY,
                  "R\r\r\r",
                  {{numbered(1, 18), YES_NO_R, "R"},
                   {numbered(1, 18), YES_NO_R, ""},
                   {numbered(19, 20), ENTER_PROMPT, ""}}},
        AsciiCase{"empty answer goes on",
                  as_file(numbered(1, 20)),
                  PAGE_YES_NO_REDISPLAY,
                  "\r\r",
                  {{numbered(1, 18), YES_NO_R, ""}, {numbered(19, 20), ENTER_PROMPT, ""}}},
        AsciiCase{"R without the redisplay choice goes on",
                  as_file(numbered(1, 20)),
                  PAGE_YES_NO,
                  "R\r\r",
                  {{numbered(1, 18), YES_NO, "R"}, {numbered(19, 20), ENTER_PROMPT, ""}}},
        AsciiCase{"a plain page ignores N",
                  as_file(numbered(1, 20)),
                  PAGE_PLAIN,
                  "N\r\r",
                  {{numbered(1, 18), ENTER_PROMPT, "N"}, {numbered(19, 20), ENTER_PROMPT, ""}}},
        AsciiCase{"200-character line",
                  LONG_LINE + "\r\n",
                  PAGE_YES_NO_REDISPLAY,
                  "\r",
                  {{{LONG_LINE.substr(0, 66), LONG_LINE.substr(127, 66)}, ENTER_PROMPT, ""}}},
        AsciiCase{"127-character line keeps its own line end",
                  LINE_127 + "\r\nnext\r\n",
                  PAGE_YES_NO_REDISPLAY,
                  "\r",
                  {{{LINE_127.substr(0, 66), "next"}, ENTER_PROMPT, ""}}},
        AsciiCase{"LF lines, a last line without end, Ctrl-Z",
                  "one\ntwo\r\nthree\x1a"
                  "after\r\n",
                  PAGE_YES_NO_REDISPLAY,
                  "\r",
                  {{{"one", "two", "three"}, ENTER_PROMPT, ""}}}));

// Not even the title box may be sent, and the queued answer must still be on the line afterwards.
TEST_F(ScreenFileTest, MissingFileShowsNothing) {
    remote_session(false);
    caller_sends("Y\r");
    EXPECT_EQ(run_to_exit([] { show_screen_file("NOSUCH.SCR", PAGE_YES_NO_REDISPLAY); }), NO_EXIT);
    EXPECT_EQ(caller_received(), "");
    EXPECT_EQ(line.input, "Y\r");  // no answer was asked for
}

TEST_F(ScreenFileTest, AnsiPagesNineLinesInTheTextBox) {
    remote_session(true);
    write_file("THANKS.SCR", as_file(numbered(1, 10)));
    const std::string title = frame();
    const std::string bar = "\x1b[21;8H\x1b[0;30;47m" + std::string(66, ' ') + "\x1b[21;8H";

    std::string expected = title;
    for (int i = 0; i < 9; ++i)
        expected += "\x1b[" + std::to_string(8 + i) + ";8HLine " + std::to_string(i + 1);
    // The prompt is 57 characters long and starts at column 8, so the one-character input bar
    // stands right behind it at column 65.
    expected += bar + YES_NO_R + "\x1b[21;65H\x1b[37;40m \x1b[21;65H";
    expected += std::string(SGR_BRIGHT_WHITE) + "Y\r\n";
    // The second page starts again at row 8 on a fresh title. Its ENTER prompt gets no input bar.
    expected += title + "\x1b[8;8HLine 10" + bar + ENTER_PROMPT;
    expected += std::string(SGR_BRIGHT_WHITE) + "\r\n";

    caller_sends("Y\r\r");
    EXPECT_EQ(run_to_exit([] { show_screen_file("thanks.scr", PAGE_YES_NO_REDISPLAY); }), NO_EXIT);
    EXPECT_EQ(caller_received(), expected);
}

// Without the redisplay choice the prompt is shorter, and the input bar moves from column 65 to
// 58.
TEST_F(ScreenFileTest, AnsiModeOneInputBarAtColumn58) {
    remote_session(true);
    write_file("THANKS.SCR", as_file(numbered(1, 10)));
    caller_sends("N\r");
    EXPECT_EQ(run_to_exit([] { show_screen_file("THANKS.SCR", PAGE_YES_NO); }), NO_EXIT);
    EXPECT_NE(caller_received().find(YES_NO + "\x1b[21;58H\x1b[37;40m \x1b[21;58H"),
              std::string::npos);
}

const std::string RIP_PAGE_TEXT_START = "!|c0E|W00\r\n";
const std::string RIP_CONTINUE =
    "!|1B00000201EU030E000F080100000F07000000\r\n"
    "!|1U0K6OH87C0000<>Click Here To Continue...<>^M\r\n"
    "!|###\r\n";

TEST_F(ScreenFileTest, RipPagesWithButtonsAndRegionSave) {
    remote_session(true, true);
    write_file("GOODBYE.SCR", as_file(numbered(1, 10)));
    const std::string title = frame();
    const char* at[9] = {"!|@1E20", "!|@1E2G", "!|@1E2W", "!|@1E3C", "!|@1E3S",
                         "!|@1E48", "!|@1E4O", "!|@1E54", "!|@1E5K"};

    std::string expected = title + RIP_PAGE_TEXT_START;
    for (int i = 0; i < 9; ++i)
        expected += at[i] + std::string("Line ") + std::to_string(i + 1) + "\r\n";
    // Region 0 is saved before the buttons are drawn over it and restored once the answer is in,
    // ahead of the next title. The last page, with its single button, does neither. A button sends
    // the same bytes as typing the answer, "Y^M" being Y and Enter.
    expected +=
        "!|1C0A6GHI7K0\r\n"
        "!|1B00000201EQ030E000F080100000F07000000\r\n"
        "!|1U0K6O5K7C0000<>Yes, continue<>Y^M\r\n"
        "!|1U6E6OBE7C0000<>No more please<>N^M\r\n"
        "!|1UC86OH87C0000<>Redisplay file<>R^M\r\n"
        "!|###\r\n";
    expected += std::string(SGR_BRIGHT_WHITE) + "Y\r\n" + "!|1P0A6G000\r\n";
    expected += title + RIP_PAGE_TEXT_START + "!|@1E20Line 10\r\n" + RIP_CONTINUE;
    expected += std::string(SGR_BRIGHT_WHITE) + "\r\n";

    caller_sends("Y\r\r");
    EXPECT_EQ(run_to_exit([] { show_screen_file("GOODBYE.SCR", PAGE_YES_NO_REDISPLAY); }), NO_EXIT);
    EXPECT_EQ(caller_received(), expected);
}

// Here the two buttons come with the text prompt and input bar of the ANSI page, which the
// redisplay mode leaves out for RIP callers.
TEST_F(ScreenFileTest, RipModeOneHasTwoButtonsAndTheTextPrompt) {
    remote_session(true, true);
    write_file("GOODBYE.SCR", as_file(numbered(1, 10)));
    caller_sends("N\r");
    EXPECT_EQ(run_to_exit([] { show_screen_file("GOODBYE.SCR", PAGE_YES_NO); }), NO_EXIT);
    const std::string buttons =
        "!|1B00000201EQ030E000F080100000F07000000\r\n"
        "!|1U0K6O8M7C0000<>Yes, continue<>Y^M\r\n"
        "!|1U966OH77C0000<>No more please<>N^M\r\n"
        "!|###\r\n" +
        YES_NO + "\x1b[21;58H\x1b[37;40m \x1b[21;58H";
    const std::string got = caller_received();
    EXPECT_NE(got.find(buttons), std::string::npos);
    EXPECT_EQ(got.find("!|1C0A6GHI7K0"), std::string::npos);  // no region saved in mode 1
}

// Descriptors of this process open on path.
int open_descriptors_to(const fs::path& path) {
    int n = 0;
    // Linux lists the process's open descriptors here as symbolic links to their files.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // A descriptor may be gone by the time its link is read, so an error skips the entry
        // instead of throwing.
        fs::path target = fs::read_symlink(entry.path(), ec);
        // The links hold resolved paths, so path is resolved too; a temporary directory reached
        // through a link would never match otherwise. The file must exist, because canonical
        // throws if it does not.
        if (!ec && target == fs::canonical(path)) ++n;
    }
    return n;
}

// Whether another process sees a read lock on path (it would be refused a
// write lock).
bool other_process_sees_read_lock(const fs::path& path) {
    // The question has to come from a child: a process is never refused by its own record locks,
    // and closing a second descriptor on the file here would drop the locks this process holds.
    // The child does not inherit them and so sees them as another's.
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(path.c_str(), O_RDWR);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        // F_GETLK replaces the request with the lock that stands in its way, or sets l_type to
        // F_UNLCK if there is none. A file that cannot be opened counts as not locked.
        bool locked = fd >= 0 && fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_RDLCK;
        // _exit ends the child at once, without running the exit handlers and buffer flushes that
        // belong to the test program.
        _exit(locked ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

struct ProbingIdle : testing::TestIdle {
    std::function<void()> on_first_wait;
    int poll(pollfd* fds, std::size_t count, int max_ms) override {
        if (on_first_wait) {
            auto f = std::move(on_first_wait);
            on_first_wait = nullptr;
            f();
        }
        return TestIdle::poll(fds, count, max_ms);
    }
};

TEST_F(ScreenFileTest, LockedWhileShownAndClosedWhenTheDoorLeaves) {
    remote_session(false);
    write_file("WELCOME.SCR", as_file(numbered(1, 3)));
    const fs::path path = dir_ / "WELCOME.SCR";

    ProbingIdle probing;
    // The waits must move the fixture's own clock, or the inactivity limit would never be reached.
    probing.clock = &clock_;
    // No count can be -1, so a probe that never ran fails the check below.
    int open_while_waiting = -1;
    bool locked_while_waiting = false;
    probing.on_first_wait = [&] {
        open_while_waiting = open_descriptors_to(path);
        locked_while_waiting = other_process_sees_read_lock(path);
    };
    set_idle_backend(&probing);

    // No answer ever comes: the inactivity limit ends the door inside the prompt.
    int status = run_to_exit([] { show_screen_file("WELCOME.SCR", PAGE_YES_NO_REDISPLAY); });
    // The fixture's backend goes back in before probing leaves its scope.
    set_idle_backend(&idle);
    EXPECT_NE(status, NO_EXIT);
    EXPECT_EQ(open_while_waiting, 1);
    EXPECT_TRUE(locked_while_waiting);
    EXPECT_EQ(open_descriptors_to(path), 0);
    EXPECT_FALSE(other_process_sees_read_lock(path));
}

TEST_F(ScreenFileTest, ClosedAfterNormalReturn) {
    remote_session(false);
    write_file("WELCOME.SCR", as_file(numbered(1, 30)));
    // Two pages would be needed for 30 lines; the caller sees the first one twice and leaves with
    // N, so the file is closed without having been read to its end.
    caller_sends("R\rN\r");
    EXPECT_EQ(run_to_exit([] { show_screen_file("WELCOME.SCR", PAGE_YES_NO_REDISPLAY); }), NO_EXIT);
    EXPECT_EQ(open_descriptors_to(dir_ / "WELCOME.SCR"), 0);
}

TEST(CountedStrings, CountedToText) {
    // The first byte is the count. Converting moves the text to the front and ends it after three
    // characters, so the x's beyond the count must not appear.
    char s[8] = {3, 'A', 'B', 'C', 0, 'x', 'x', 0};
    counted_to_text(s);
    EXPECT_STREQ(s, "ABC");

    char empty[2] = {0, 'z'};
    counted_to_text(empty);
    EXPECT_STREQ(empty, "");
}

TEST(CountedStrings, TextToCounted) {
    char s[8] = "ABC";
    text_to_counted(s);
    // The literal is split because A, B and C are hexadecimal digits and would otherwise be read
    // as part of the \x03 escape.
    EXPECT_EQ(std::string(s, 5), std::string("\x03"
                                             "ABC\0",
                                             5));

    char empty[4] = "";
    empty[1] = 'z';
    text_to_counted(empty);
    EXPECT_EQ(empty[0], 0);
}

// The count byte, 254 characters and the closing zero fill the 256 bytes exactly. The count is
// read as unsigned because 254 is negative in a signed char.
TEST(CountedStrings, RoundTripOfTheLongestText) {
    char s[256];
    std::memset(s, 'k', 254);
    s[254] = '\0';
    text_to_counted(s);
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 254u);
    EXPECT_EQ(s[255], '\0');
    counted_to_text(s);
    EXPECT_EQ(std::string(s), std::string(254, 'k'));
}

// The count takes one place at the front of a buffer that is already full, so the text is
// shortened to keep the closing zero: WXYZ becomes 3, W, X, Y, 0.
TEST(CountedStrings, FullFixedTextLosesItsLastCharacter) {
    FixedText<4> t("WXYZ");
    text_to_counted(t);
    EXPECT_EQ(std::string(t.buf, 5), std::string("\x03WXY\0", 5));
}

}  // namespace
}  // namespace quill
