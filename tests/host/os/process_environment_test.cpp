/*
 * Checks how run settings are read from environment variables, once through a lookup function the
 * test supplies and once from the process environment itself. The supplied lookup serves a global
 * map and counts each request, so one read shows both the values and the names asked for. The map
 * is global because the reader takes a plain function pointer, which carries no state, and it must
 * be filled before the read.
 */
#include "host/os/process_environment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace quill {
namespace {

// The environment a test gives, and how often each name was asked for.
struct GivenEnvironment {
    std::map<std::string, std::string> values;
    std::map<std::string, int> asked;
};
GivenEnvironment given;

// Counts the name before looking it up, so an unset name is counted too; it then gives nullptr, as
// getenv does.
const char* given_variable(const char* name) {
    ++given.asked[name];
    const auto it = given.values.find(name);
    return it != given.values.end() ? it->second.c_str() : nullptr;
}

TEST(RunSettingsReading, EachSettingReadOnceFromTheGivenEnvironment) {
    given = GivenEnvironment{};
    given.values = {{"QUILL_LINE", "tcp:127.0.0.1:2323"},
                    {"QUILL_CONSOLE", "stdio"},
                    {"QUILL_TELNET", "1"},
                    {"QUILL_TERMINAL", "auto"},
                    {"QUILL_EXIT_STATUS", "zero"},
                    {"QUILL_RUN_DIR", "/srv/quill-run"},
                    {"XDG_RUNTIME_DIR", "/run/user/7"},
                    {"QUILL_NODE", "4"},
                    {"QUILL_MINUTES", ""},
                    {"COMSPEC", "/bin/dash"},
                    {"BBSDEV_TEST_OTHER", "x"}};
    const RunSettings s = read_run_settings(given_variable);
    EXPECT_EQ(s.line, "tcp:127.0.0.1:2323");
    EXPECT_EQ(s.console, "stdio");
    EXPECT_EQ(s.telnet, "1");
    EXPECT_EQ(s.terminal, "auto");
    EXPECT_EQ(s.exit_status, "zero");
    EXPECT_EQ(s.run_dir, "/srv/quill-run");
    EXPECT_EQ(s.runtime_dir, "/run/user/7");
    EXPECT_EQ(s.node, "4");
    EXPECT_EQ(s.minutes, "");     // set to nothing reads as unset
    EXPECT_EQ(s.bbsdev_drp, "");  // unset
    EXPECT_EQ(s.comspec, "/bin/dash");
    EXPECT_EQ(s.shell, "");
    // Every name asked for exactly once, and no other.
    const char* names[] = {"QUILL_LINE",      "QUILL_CONSOLE",     "QUILL_TELNET",
                           "QUILL_TERMINAL",  "QUILL_EXIT_STATUS", "QUILL_RUN_DIR",
                           "XDG_RUNTIME_DIR", "QUILL_NODE",        "QUILL_MINUTES",
                           "BBSDEV_DRP",      "COMSPEC",           "SHELL"};
    // Checked before the loop, because operator[] there would add a missing name. Twelve names
    // asked in all, and a count of one for each of the twelve listed, leave no room for an
    // unlisted one.
    EXPECT_EQ(given.asked.size(), std::size(names));
    for (const char* name : names)
        EXPECT_EQ(given.asked[name], 1) << name;
    // The configuration's own names go to the same environment, when asked.
    ASSERT_EQ(s.lookup, &given_variable);
    EXPECT_STREQ(s.lookup("BBSDEV_TEST_OTHER"), "x");
}

TEST(RunSettingsReading, TheProcessEnvironmentByDefault) {
    ::setenv("QUILL_TERMINAL", "utf8", 1);
    ::unsetenv("QUILL_MINUTES");
    const RunSettings s = read_run_settings();
    ::unsetenv("QUILL_TERMINAL");
    EXPECT_EQ(s.terminal, "utf8");
    EXPECT_EQ(s.minutes, "");
}

}  // namespace
}  // namespace quill
