/*
 * Tests choosing a shell, running it on given descriptors, and reading and changing the working
 * directory. The descriptor test uses pipes in place of a terminal: the whole script is written
 * first, the shell then runs to its end, and its output is read last.
 */
#include "host/os/shell_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quill {
namespace {

TEST(ShellProcessTest, CommandProcessorComesFromComspecThenShell) {
    EXPECT_EQ(command_processor("/bin/dash", "/bin/bash"), "/bin/dash");
    EXPECT_EQ(command_processor("", "/bin/bash"), "/bin/bash");
    EXPECT_EQ(command_processor("", ""), "/bin/sh");
}

TEST(ShellProcessTest, AProgramThatCannotStartReturnsAtOnce) {
    EXPECT_EQ(run_interactive_shell("/nonexistent/quill-shell", 0, 1), -1);
    EXPECT_EQ(run_interactive_shell("no-such-quill-shell-on-path", 0, 1), -1);
}

TEST(ShellProcessTest, RunsTheProgramWithoutArgumentsAndGivesItsStatus) {
    // "true" and "false" take no arguments; a command string would need a shell.
    EXPECT_EQ(run_interactive_shell("true", 0, 1), 0);
    EXPECT_EQ(run_interactive_shell("false", 0, 1), 1);
}

TEST(ShellProcessTest, ShellGetsTheGivenDescriptorsAsItsTerminal) {
    int in[2];
    int out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const char script[] = "echo out; echo err >&2; exit 7\n";
    // Leaves out the terminating NUL. The short script fits in the pipe's buffer, so writing it
    // before anything reads does not block.
    ASSERT_EQ(write(in[1], script, sizeof script - 1), static_cast<ssize_t>(sizeof script - 1));
    // With no writer left, the shell would see the end of its input after the script.
    close(in[1]);
    EXPECT_EQ(run_interactive_shell("/bin/sh", in[0], out[1]), 7);
    close(in[0]);
    close(out[1]);
    char buf[64] = {};
    ssize_t n = read(out[0], buf, sizeof buf - 1);
    close(out[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "out\nerr\n");
}

TEST(ShellProcessTest, DirectoryIsReadAndChanged) {
    std::string here = current_directory();
    ASSERT_FALSE(here.empty());
    EXPECT_TRUE(change_directory("/"));
    EXPECT_EQ(current_directory(), "/");
    EXPECT_FALSE(change_directory("/nonexistent/quill"));
    EXPECT_FALSE(change_directory(""));
    // The working directory belongs to the whole process, so it is put back for later tests.
    EXPECT_TRUE(change_directory(here));
    EXPECT_EQ(current_directory(), here);
}

}  // namespace
}  // namespace quill
