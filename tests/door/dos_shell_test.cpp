/*
 * Checks the sysop's DOS shell: colour changes alone, dos_shell() with no sysop terminal, and
 * dos_shell() running a real /bin/sh on a pseudo-terminal. The fixture works in a private
 * directory, since the tests also check where the door stands afterwards. In the real run a forked
 * child plays the door while the parent types at the pty master as the sysop. The child's memory
 * is its own, so its results come back through a pipe as one ShellReport, checked once the child
 * has exited.
 */
#include "door/dos_shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "door/door_run.h"
#include "door/sysop_console.h"
#include "drivers/local_console.h"
#include "host/console/sysop_terminal.h"
#include "model/door_session.h"
#include "pc/video_bios.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

const std::string BEFORE = "\r\n\r\nJANE Has Exited To Dos, Please Wait ...\r\n\x07";
const std::string AFTER = "\r\nI'm Back!\r\n\x07";

// Rows count from 1 here but from 0 in video_load, so screen_row(24) reads row index 23. Nothing
// is trimmed: a cleared row comes back as 80 blanks.
std::string screen_row(int row_from_1) {
    std::string text;
    for (int col = 0; col < SCREEN_COLS; ++col) {
        text.push_back(static_cast<char>(cell_char(video_load(row_from_1 - 1, col))));
    }
    return text;
}

class DosShellTest : public testing::DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        door_run().session.sysop_name = "JANE";
        door_run().session.caller_name = "JOHN Q PUBLIC";
        original = fs::current_path();
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        work = fs::temp_directory_path() / ("quill_shell_" + std::to_string(::getpid()));
        fs::create_directories(work / "elsewhere");
        fs::current_path(work);
    }
    void TearDown() override {
        // Step out first, so that the process does not stand in the directory being deleted.
        fs::current_path(original);
        fs::remove_all(work);
        fs::remove_all(work.string() + ".old");
        DoorFixture::TearDown();
    }
    fs::path original;
    fs::path work;
};

TEST_F(DosShellTest, SetDosColourSequences) {
    // Nothing reaches standard output without a sysop terminal; the shell
    // window's scroll colour follows the colour given.
    ASSERT_FALSE(sysop_terminal_active());
    ::testing::internal::CaptureStdout();
    set_dos_colour(14, 0);
    set_dos_colour(7, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(DosShellTest, WithoutATerminalTheSequenceStillRestoresAndReports) {
    remote_session(true);
    // Fill the 23 rows above the status lines in another colour, so that blanks with attribute
    // 0x07 afterwards show the window was cleared.
    for (int row = 0; row < 23; ++row) {
        video_set_cursor(row, 0);
        video_write_char_attr('x', 0x1E, SCREEN_COLS);
    }
    EXPECT_EQ(dos_shell(), KEY_REDRAW);
    std::string sent = caller_received();
    // Guards the subtraction below: with a shorter text, size() - AFTER.size() would wrap round
    // and substr would throw.
    ASSERT_GE(sent.size(), BEFORE.size() + AFTER.size());
    EXPECT_EQ(sent.substr(0, BEFORE.size()), BEFORE);
    EXPECT_EQ(sent.substr(sent.size() - AFTER.size()), AFTER);
    EXPECT_EQ(fs::current_path(), work);
    EXPECT_TRUE(door_run().sysop.status_main_shown);
    EXPECT_EQ(screen_row(24).substr(0, 10), " 0 (14400)");
    // The window was cleared in grey on black; the caller's messages came after.
    EXPECT_EQ(screen_row(1), std::string(80, ' '));
    EXPECT_EQ(cell_attr(video_load(0, 0)), 0x07);
    EXPECT_EQ(screen_row(23), std::string(80, ' '));
}

// Reads what the terminal shows until text appears or the time is up.
bool read_until(int master, std::string& seen, const std::string& text, int timeout_ms) {
    int waited = 0;
    while (seen.find(text) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (waited >= timeout_ms) return false;
        int r = poll(&p, 1, 100);
        // Each poll is charged the full 100 ms even if it returns at once, so a timeout of 10'000
        // allows at most 100 polls.
        waited += 100;
        if (r <= 0) continue;
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        // A failed write is not reported here; it shows when the expected output never appears.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// What the door reported from the child process after its shell.
struct ShellReport {
    // Fixed arrays let the struct cross the pipe as plain bytes; a std::string would carry a
    // pointer into the child's memory.
    int key = 0;
    char directory[512] = {};
    char caller[512] = {};
    char status_row[81] = {};
    char first_row[81] = {};
    bool old_directory_kept = false;  // still in the one moved aside
};

TEST_F(DosShellTest, RealShellOnTheSysopsTerminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string slave_name = ptsname(master);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &ws);
    int report[2];
    ASSERT_EQ(pipe(report), 0);

    remote_session(true);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The door: its sysop terminal is the pty; its caller the memory line.
        close(master);
        close(report[0]);
        // A new session has no controlling terminal yet, which TIOCSCTTY needs in order to give it
        // the pty.
        setsid();
        int slave = open(slave_name.c_str(), O_RDWR);
        if (slave < 0) _exit(2);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        setenv("TERM", "xterm", 1);
        door_run().settings.comspec = "/bin/sh";
        setenv("PS1", "SHELL> ", 1);
        setenv("ENV", "", 1);
        if (!start_sysop_terminal_on(0, 1)) _exit(3);
        ShellReport r;
        r.key = dos_shell();
        std::snprintf(r.directory, sizeof r.directory, "%s", fs::current_path().c_str());
        std::snprintf(r.caller, sizeof r.caller, "%s", caller_received().c_str());
        std::snprintf(r.status_row, sizeof r.status_row, "%s", screen_row(24).c_str());
        std::snprintf(r.first_row, sizeof r.first_row, "%s", screen_row(1).c_str());
        // The path is relative, so it is looked up where the door now stands; only the directory
        // moved aside contains it.
        r.old_directory_kept = fs::exists("elsewhere");
        stop_sysop_terminal();
        ssize_t ignored = write(report[1], &r, sizeof r);
        (void)ignored;
        // Leaves without returning to the test runner, which would otherwise carry on with the
        // tests in the child too.
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies early gives end of file on
    // the pipe.
    close(report[1]);

    // The sysop works in the shell: moves the door's directory aside, puts a
    // new one in its place, and leaves from somewhere else.
    std::string seen;
    EXPECT_TRUE(read_until(master, seen, "SHELL> ", 10'000)) << seen;
    std::string name = work.filename().string();
    // A process's working directory follows the rename to .old, so the door reaches the new
    // directory only by going back to its path.
    write_all(master, "cd .. && mv " + name + " " + name + ".old && mkdir " + name + " && cd " +
                          name + ".old/elsewhere && pwd\n");
    // The line end tells pwd's output from the echoed command, where "elsewhere" is followed by
    // "&& pwd".
    EXPECT_TRUE(read_until(master, seen, ".old/elsewhere\r\n", 10'000)) << seen;
    EXPECT_TRUE(read_until(master, seen, "SHELL> ", 10'000));
    write_all(master, "exit\n");

    ShellReport r;
    ssize_t got = 0;
    {
        std::size_t done = 0;
        char* dst = reinterpret_cast<char*>(&r);
        // The terminal is drained along with the pipe, because a child blocked on a full pty would
        // never reach its report. 200 turns of at most 100 ms bound the wait to about 20 seconds.
        for (int tries = 0; tries < 200 && done < sizeof r; ++tries) {
            pollfd pr{report[0], POLLIN, 0};
            pollfd pm{master, POLLIN, 0};
            pollfd both[2] = {pr, pm};
            poll(both, 2, 100);
            if (both[1].revents & POLLIN) {
                char buf[4096];
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
            }
            if (both[0].revents & (POLLIN | POLLHUP)) {
                got = read(report[0], dst + done, sizeof r - done);
                if (got <= 0) break;
                done += static_cast<std::size_t>(got);
            }
        }
        got = static_cast<ssize_t>(done);
    }
    int status = 0;
    // Reap the child before closing the master, which would hang up a terminal still in use.
    waitpid(pid, &status, 0);
    close(report[0]);
    close(master);

    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof r));
    EXPECT_EQ(r.key, KEY_REDRAW);
    // The door is back in the directory it was in by name: the new one.
    EXPECT_EQ(std::string(r.directory), work.string());
    EXPECT_FALSE(r.old_directory_kept);
    std::string caller = r.caller;
    ASSERT_GE(caller.size(), BEFORE.size() + AFTER.size());
    EXPECT_EQ(caller.substr(0, BEFORE.size()), BEFORE);
    EXPECT_EQ(caller.substr(caller.size() - AFTER.size()), AFTER);
    // The shell ran in yellow on black inside rows 1 to 23.
    EXPECT_NE(seen.find("\x1b[1;23r"), std::string::npos);
    EXPECT_NE(seen.find("\x1b[1;33;40m"), std::string::npos);
    // Afterwards the status line is drawn again and the window is clear
    // (but for the "I'm Back!" that follows).
    EXPECT_EQ(std::string(r.status_row).substr(0, 10), " 0 (14400)");
    EXPECT_EQ(std::string(r.first_row), std::string(80, ' '));
}

}  // namespace
}  // namespace quill
