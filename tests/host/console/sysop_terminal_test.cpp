#include "host/console/sysop_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/console/local_keyboard.h"
#include "model/code_page_437.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

std::string self_path() {
    return fs::read_symlink("/proc/self/exe").string();
}

std::string run_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool have_tmux() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// What one cell of a captured pane looks like.
struct Shown {
    char32_t glyph = U' ';
    int fg = -1;  // 0-7, 8-15 bright; -1 the terminal's default
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool bright() const { return bold || fg >= 8; }
};

// Reads tmux's "capture-pane -e" text: UTF-8 with SGR sequences.
std::vector<std::vector<Shown>> parse_capture(const std::string& text) {
    std::vector<std::vector<Shown>> rows;
    for (const std::string& line : split_lines(text)) {
        std::vector<Shown> row;
        Shown state;
        for (std::size_t i = 0; i < line.size();) {
            const auto b = static_cast<unsigned char>(line[i]);
            if (b == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
                std::size_t end = line.find('m', i);
                if (end == std::string::npos) break;
                std::string params = line.substr(i + 2, end - i - 2);
                if (params.empty()) params = "0";
                std::istringstream ps(params);
                std::string p;
                while (std::getline(ps, p, ';')) {
                    const int v = p.empty() ? 0 : std::stoi(p);
                    if (v == 0) {
                        state = Shown{};
                    } else if (v == 1) {
                        state.bold = true;
                    } else if (v == 5) {
                        state.blink = true;
                    } else if (v == 22) {
                        state.bold = false;
                    } else if (v == 25) {
                        state.blink = false;
                    } else if (v >= 30 && v <= 37) {
                        state.fg = v - 30;
                    } else if (v == 39) {
                        state.fg = -1;
                    } else if (v >= 40 && v <= 47) {
                        state.bg = v - 40;
                    } else if (v == 49) {
                        state.bg = -1;
                    } else if (v >= 90 && v <= 97) {
                        state.fg = v - 90 + 8;
                    }
                }
                i = end + 1;
                continue;
            }
            char32_t c = b;
            int extra = 0;
            if (b >= 0xF0) {
                c = b & 0x07;
                extra = 3;
            } else if (b >= 0xE0) {
                c = b & 0x0F;
                extra = 2;
            } else if (b >= 0xC0) {
                c = b & 0x1F;
                extra = 1;
            }
            for (int k = 0; k < extra && i + 1 < line.size(); ++k)
                c = (c << 6) | (static_cast<unsigned char>(line[++i]) & 0x3F);
            ++i;
            Shown cell = state;
            cell.glyph = c;
            row.push_back(cell);
        }
        rows.push_back(row);
    }
    return rows;
}

// A private tmux server with one pane running a child of this test binary.
class TmuxPane {
public:
    explicit TmuxPane(const std::string& name) {
        dir_ = fs::temp_directory_path() / ("quill-term-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        socket_ = (dir_ / "sock").string();
    }
    ~TmuxPane() {
        tmux("kill-server");
        fs::remove_all(dir_);
    }
    fs::path dir() const { return dir_; }

    std::string tmux(const std::string& args) {
        return run_output("tmux -u -S '" + socket_ + "' -f /dev/null " + args + " 2>/dev/null");
    }
    // Starts the child in a 80 x 25 pane; afterwards the pane's modes are
    // written down and the pane stays a while for a look.
    void start(const std::string& env) {
        const fs::path script = dir_ / "run.sh";
        std::ofstream(script) << "env " << env << " '" << self_path() << "'\n"
                              << "stty -a > '" << (dir_ / "stty.tmp").string() << "'\n"
                              << "mv '" << (dir_ / "stty.tmp").string() << "' '"
                              << (dir_ / "stty").string() << "'\n"
                              << "sleep 30\n";
        tmux("new-session -d -x 80 -y 25 \"sh '" + script.string() + "'\"");
    }
    std::string capture(bool escapes = false) {
        return tmux(std::string("capture-pane -p") + (escapes ? " -e" : ""));
    }
    std::string display(const std::string& format) {
        std::string s = tmux("display -p '" + format + "'");
        while (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // Waits (a few seconds at most) until the pane shows text.
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            if (capture().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool wait_for_file(const fs::path& path) {
        for (int i = 0; i < 100; ++i) {
            if (fs::exists(path) && fs::file_size(path) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void keys(const std::string& keys) { tmux("send-keys " + keys); }
    void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

private:
    fs::path dir_;
    std::string socket_;
};

class SysopTerminalOnTmux : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    }
};

std::u32string glyphs(const std::vector<Shown>& row, std::size_t from, std::size_t n) {
    std::u32string s;
    for (std::size_t i = from; i < from + n && i < row.size(); ++i)
        s += row[i].glyph;
    return s;
}

std::u32string pc_glyphs(const std::string& bytes) {
    std::u32string s;
    for (unsigned char b : bytes)
        s += cp437_glyph(b);
    return s;
}

TEST_P(SysopTerminalOnTmux, ShowsTheCellsInColourWithPcGlyphs) {
    TmuxPane pane(std::string("draw-") + GetParam());
    pane.start(std::string("TERM=") + GetParam() + " QUILL_TERMINAL_CHILD=draw");
    ASSERT_TRUE(pane.wait_for("Hello")) << pane.capture();
    pane.settle();

    const auto rows = parse_capture(pane.capture(true));
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(glyphs(rows[0], 0, 7), U"╔═════╗");
    EXPECT_EQ(glyphs(rows[1], 0, 7), U"║Hello║");
    EXPECT_EQ(glyphs(rows[2], 0, 7), U"╚═════╝");
    EXPECT_EQ(glyphs(rows[3], 0, 10), U"☺♥↑↓░▒▓█ß£");
    EXPECT_EQ(glyphs(rows[3], 0, 10), pc_glyphs("\x01\x03\x18\x19\xb0\xb1\xb2\xdb\xe1\x9c"));

    // Bright yellow on blue.
    const Shown& h = rows[1][1];
    EXPECT_TRUE(h.bright());
    EXPECT_EQ(h.fg & 7, 3);
    EXPECT_EQ(h.bg, 4);
    EXPECT_FALSE(h.blink);
    // The box in grey on black.
    EXPECT_FALSE(rows[0][0].bright());
    EXPECT_TRUE(rows[0][0].fg == 7 || rows[0][0].fg == -1);
    // Blinking bright red; green; grey on red.
    const Shown& b = rows[4][0];
    EXPECT_EQ(b.glyph, U'B');
    EXPECT_TRUE(b.blink);
    EXPECT_TRUE(b.bright());
    EXPECT_EQ(b.fg & 7, 1);
    EXPECT_EQ(rows[4][1].fg, 2);
    EXPECT_FALSE(rows[4][1].bright());
    EXPECT_EQ(rows[4][2].bg, 1);
    EXPECT_EQ(rows[4][2].fg & 7, 7);
    // The status rows: black on grey, the last cell of the screen included.
    EXPECT_EQ(glyphs(rows[23], 0, 11), U"STATUS LINE");
    EXPECT_EQ(rows[23][0].fg, 0);
    EXPECT_EQ(rows[23][0].bg, 7);
    ASSERT_EQ(rows[24].size(), 80u);
    EXPECT_EQ(rows[24][79].glyph, U'Z');

    // The hardware cursor where the console put it, hidden and shown.
    EXPECT_EQ(pane.display("#{cursor_x},#{cursor_y},#{cursor_flag}"), "10,5,1");
    pane.keys("h");
    pane.settle();
    EXPECT_EQ(pane.display("#{cursor_flag}"), "0");
    pane.keys("s");
    pane.settle();
    EXPECT_EQ(pane.display("#{cursor_flag}"), "1");

    // A change shows at the next wait.
    pane.keys("x");
    ASSERT_TRUE(pane.wait_for("changed"));
    EXPECT_EQ(split_lines(pane.capture())[10].find("changed"), 40u);

    // Smaller than the screen: the view is cut and the door keeps running;
    // back to full size, everything is there again.
    pane.tmux("resize-window -x 40 -y 10");
    pane.settle();
    const auto small = split_lines(pane.capture());
    ASSERT_EQ(small.size(), 10u);
    EXPECT_NE(small[1].find("Hello"), std::string::npos);
    pane.tmux("resize-window -x 80 -y 25");
    ASSERT_TRUE(pane.wait_for("STATUS LINE"));
    const auto full = split_lines(pane.capture());
    EXPECT_NE(full[1].find("Hello"), std::string::npos);
    EXPECT_NE(full[10].find("changed"), std::string::npos);

    // Leaving puts the terminal back: normal screen, visible cursor, the
    // line discipline as it was.
    pane.keys("q");
    ASSERT_TRUE(pane.wait_for_file(pane.dir() / "stty"));
    pane.settle();
    EXPECT_EQ(pane.display("#{alternate_on},#{cursor_flag}"), "0,1");
    std::ifstream stty(pane.dir() / "stty");
    std::vector<std::string> modes;
    for (std::string word; stty >> word;)
        modes.push_back(word);
    for (const char* mode : {"icanon", "echo", "isig", "icrnl", "opost"})
        EXPECT_NE(std::find(modes.begin(), modes.end(), mode), modes.end()) << mode;
}

TEST_P(SysopTerminalOnTmux, KeysArriveAsPcCodes) {
    TmuxPane pane(std::string("keys-") + GetParam());
    const fs::path log = pane.dir() / "keys";
    pane.start(std::string("TERM=") + GetParam() + " QUILL_TERMINAL_CHILD=keys QUILL_KEY_LOG='" +
               log.string() + "'");
    ASSERT_TRUE(pane.wait_for("KEYS"));
    struct Key {
        const char* name;  // as tmux send-keys names it
        unsigned code;
    };
    const std::vector<Key> keys = {
        {"F1", 0x13B},    {"F5", 0x13F},    {"F8", 0x142},   {"F10", 0x144},  {"Home", 0x147},
        {"Up", 0x148},    {"PgUp", 0x149},  {"End", 0x14F},  {"Down", 0x150}, {"PgDn", 0x151},
        {"M-F1", 0x168},  {"M-F2", 0x169},  {"M-F3", 0x16A}, {"M-F7", 0x16E}, {"M-F8", 0x16F},
        {"M-F10", 0x171}, {"C-F10", 0x167}, {"a", 0x61},     {"Z", 0x5A},     {"Enter", 0x0D},
        {"BSpace", 0x08}, {"Escape", 0x1B}, {"C-c", 0x03},   {"F9", 0x143},   {"F2", 0x13C},
    };
    for (const Key& k : keys) {
        pane.keys(k.name);
        // One key at a time, so that an Escape is not read as part of the next.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    pane.keys("q");
    ASSERT_TRUE(pane.wait_for_file(pane.dir() / "stty"));
    std::ifstream in(log);
    std::vector<unsigned> got;
    std::string line;
    while (std::getline(in, line))
        got.push_back(static_cast<unsigned>(std::stoul(line, nullptr, 16)));
    ASSERT_EQ(got.size(), keys.size() + 1);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(got[i], keys[i].code) << keys[i].name;
    EXPECT_EQ(got.back(), static_cast<unsigned>('q'));
}

TEST_P(SysopTerminalOnTmux, HandsTheTerminalToTheShellAndTakesItBack) {
    TmuxPane pane(std::string("shell-") + GetParam());
    pane.start(std::string("TERM=") + GetParam() + " QUILL_TERMINAL_CHILD=shell");
    ASSERT_TRUE(pane.wait_for("shell line 40")) << pane.capture();
    pane.settle();
    // The shell's lines scrolled inside rows 1-23; the status rows stayed.
    auto lines = split_lines(pane.capture());
    ASSERT_GE(lines.size(), 25u);
    EXPECT_EQ(lines[21].rfind("shell line 40", 0), 0u) << pane.capture();
    EXPECT_EQ(lines[0].rfind("shell line 19", 0), 0u);
    EXPECT_EQ(lines[23].rfind("STATUS LINE", 0), 0u);
    // The shell types in the terminal's own modes: what it reads is echoed.
    EXPECT_EQ(pane.display("#{cursor_flag}"), "1");
    pane.keys("ok Enter");
    ASSERT_TRUE(pane.wait_for("back")) << pane.capture();
    pane.settle();
    // Taken back, the door's screen is drawn again in full.
    lines = split_lines(pane.capture());
    EXPECT_NE(lines[1].find("Hello"), std::string::npos);
    EXPECT_EQ(lines[12].rfind("back", 0), 0u);
    EXPECT_EQ(lines[5].find("shell line"), std::string::npos);
    EXPECT_EQ(lines[23].rfind("STATUS LINE", 0), 0u);
    pane.keys("q");
    ASSERT_TRUE(pane.wait_for_file(pane.dir() / "stty"));
}

// An eight-colour terminal with bright as bold, and one with sixteen colours.
INSTANTIATE_TEST_SUITE_P(Terminals, SysopTerminalOnTmux,
                         ::testing::Values("screen", "tmux-256color"), [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

// This binary as a terminal child in the given mode on a new 80 x 25 pty
// (TERM=term); the pty's master side in master, -1 for the pid on failure.
pid_t start_pty_child(const char* mode, int& master, const std::string& key_log = "",
                      const char* term = "xterm") {
    int slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return -1;
    const std::string exe = self_path();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        close(slave);
        setenv("TERM", term, 1);
        setenv("QUILL_TERMINAL_CHILD", mode, 1);
        if (!key_log.empty()) setenv("QUILL_KEY_LOG", key_log.c_str(), 1);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    return pid;
}

// Waits up to limit_ms for the child to end (killing it after), calling
// meanwhile between looks; true when it ended by itself.
bool wait_for_child(pid_t pid, int& status, int limit_ms, const std::function<void()>& meanwhile) {
    for (int waited = 0; waited < limit_ms; waited += 50) {
        meanwhile();
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// Everything the pty's master has to read now.
std::string read_available(int master) {
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string shown;
    char buf[65536];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0)
        shown.append(buf, static_cast<std::size_t>(n));
    return shown;
}

TEST(SysopTerminalTest, TerminalNobodyReadsCostsFramesNotTime) {
    const fs::path log =
        fs::temp_directory_path() / ("quill-flood-" + std::to_string(getpid()) + ".log");
    fs::remove(log);
    int master = -1;
    const pid_t pid = start_pty_child("flood", master, log.string());
    ASSERT_GE(pid, 0);
    // Nobody reads the terminal until the door has finished.
    int status = -1;
    const bool ended = wait_for_child(pid, status, 30000, [] {});
    // What the terminal did get.
    const std::size_t shown = read_available(master).size();
    close(master);

    ASSERT_TRUE(ended) << "the door blocked on its terminal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(log);
    long long ms = -1;
    in >> ms;
    fs::remove(log);
    EXPECT_GE(ms, 0);
    // Two thousand full-screen frames, most of them merged away.
    EXPECT_LT(ms, 10000);
    EXPECT_GT(shown, 0u);
}

// The bells the screen rang reach the sysop's terminal as one beep per
// refresh that has any, and none again for bells already sounded.
TEST(SysopTerminalTest, BellsRungBeepOncePerRefresh) {
    int master = -1;
    const pid_t pid = start_pty_child("bells", master);
    ASSERT_GE(pid, 0);
    std::string shown;
    int status = -1;
    const bool ended = wait_for_child(pid, status, 10000, [&] { shown += read_available(master); });
    shown += read_available(master);
    close(master);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\x07'), 2);
}

// Every terminal's Home and End, whichever of them TERM names: tmux sends its
// own under TERM=xterm, an xterm its cursor-mode forms under TERM=screen.
TEST(SysopTerminalTest, HomeAndEndInEveryFormUnderEveryTerm) {
    for (const char* term : {"xterm", "screen", "linux", "vt220", "rxvt"}) {
        SCOPED_TRACE(term);
        const fs::path log = fs::temp_directory_path() /
                             ("quill-home-end-" + std::to_string(getpid()) + "-" + term + ".log");
        fs::remove(log);
        int master = -1;
        const pid_t pid = start_pty_child("keys", master, log.string(), term);
        ASSERT_GE(pid, 0);
        std::string shown;
        // The child draws before it reads: its first frame means it is ready.
        for (int i = 0; i < 200 && shown.find("KEYS") == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            shown += read_available(master);
        }
        std::vector<unsigned> expected;
        for (const TerminalKey& k : HOME_END_SEQUENCES) {
            ASSERT_EQ(write(master, k.sequence, std::strlen(k.sequence)),
                      static_cast<ssize_t>(std::strlen(k.sequence)));
            expected.push_back(k.key);
            // One sequence a read, as a sysop types them.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(write(master, "q", 1), 1);
        int status = -1;
        const bool ended = wait_for_child(pid, status, 10000, [&] { read_available(master); });
        close(master);
        ASSERT_TRUE(ended);
        std::ifstream in(log);
        std::vector<unsigned> got;
        for (std::string line; std::getline(in, line);)
            got.push_back(static_cast<unsigned>(std::stoul(line, nullptr, 16)));
        fs::remove(log);
        expected.push_back('q');
        EXPECT_EQ(got, expected);
    }
}

TEST(SysopTerminalTest, NoTerminalWithoutOne) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(start_sysop_terminal_on(fds[0], fds[1]));
    EXPECT_FALSE(sysop_terminal_active());
    close(fds[0]);
    close(fds[1]);
    // Calls that need a terminal do nothing without one.
    refresh_sysop_terminal();
    suspend_sysop_terminal();
    set_terminal_scroll_region(1, 23);
    resume_sysop_terminal();
    stop_sysop_terminal();
    EXPECT_FALSE(sysop_terminal_active());
}

TEST(CodePage437Test, GlyphsAndTypedCharacters) {
    struct {
        uint8_t byte;
        char32_t glyph;
    } cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x18, U'↑'}, {0x19, U'↓'},      {0x41, U'A'},
        {0x7F, U'⌂'}, {0x82, U'é'}, {0xB3, U'│'}, {0xC4, U'─'},      {0xC9, U'╔'},
        {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp437_glyph(c.byte), c.glyph) << int(c.byte);
    EXPECT_EQ(cp437_from_unicode(U'é'), 0x82);
    EXPECT_EQ(cp437_from_unicode(U'a'), 'a');
    EXPECT_EQ(cp437_from_unicode(U'€'), -1);
    // Every byte from 0x80 on has a glyph of its own that leads back to it.
    for (int b = 0x80; b < 0x100; ++b)
        EXPECT_EQ(cp437_from_unicode(cp437_glyph(static_cast<uint8_t>(b))), b);
}

}  // namespace
}  // namespace quill
