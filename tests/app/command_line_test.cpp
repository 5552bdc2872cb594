#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/program_info.h"
#include "app/run_sequence.h"
#include "door/door_run.h"
#include "model/draft_record.h"
#include "model/run_options.h"

namespace quill {
namespace {

struct Parsed {
    int result;
    RunOptions options;
    float amount;
    std::string printed;
};

Parsed parse(std::vector<std::string> args, bool capture_stderr = false) {
    std::vector<char*> argv;
    args.insert(args.begin(), "quill");
    for (auto& a : args)
        argv.push_back(a.data());
    if (capture_stderr)
        ::testing::internal::CaptureStderr();
    else
        ::testing::internal::CaptureStdout();
    std::optional<RunOptions> options =
        parse_command_line(static_cast<int>(argv.size()), argv.data());
    std::string printed = capture_stderr ? ::testing::internal::GetCapturedStderr()
                                         : ::testing::internal::GetCapturedStdout();
    if (!options) return Parsed{1, RunOptions{}, 0.0F, printed};
    return Parsed{0, *options, options->forced_amount, printed};
}

// A command line and the options it must give; the file is the first
// argument unless config says otherwise.
struct SwitchCase {
    std::vector<std::string> args;
    bool dry_run, local;
    float amount;
    std::string config = {};
};

void expect_options(const std::vector<SwitchCase>& cases) {
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.args.back());
        Parsed p = parse(c.args, !c.local);
        EXPECT_EQ(p.result, 0) << p.printed;
        EXPECT_EQ(p.options.config_path, c.config.empty() ? c.args[0] : c.config);
        EXPECT_EQ(p.options.dry_run, c.dry_run);
        EXPECT_EQ(p.options.force_local, c.local);
        EXPECT_FLOAT_EQ(p.amount, c.amount);
    }
}

TEST(CommandLine, Switches) {
    expect_options({
        {{"Q.CFG"}, false, false, 0.0F},
        {{"Q.CFG", "/D"}, true, false, 0.0F},
        {{"Q.CFG", "-d"}, true, false, 0.0F},
        {{"Q.CFG", "/DEMO"}, true, false, 0.0F},
        {{"Q.CFG", "/LOCAL"}, false, true, 0.0F},
        {{"Q.CFG", "-local"}, false, true, 0.0F},
        {{"Q.CFG", "xl"}, false, true, 0.0F},
        {{"Q.CFG", "/X", "L"},
         false,
         false,
         0.0F},  // a one-character switch has no second character
        {{"Q.CFG", "/$12.5"}, false, false, 12.5F},
        {{"Q.CFG", "/$abc"}, false, false, 0.0F},
        {{"Q.CFG", "/$ 7.25xyz"}, false, false, 7.25F},
        {{"Q.CFG", "/$5", "/$9.99", "/l", "/d"}, true, true, 9.99F},  // a later $ replaces
        {{"Q.CFG", "/$nan"}, false, false, 0.0F},
        {{"/D", "/L"}, false, true, 0.0F},  // the first argument is always the file
    });
}

TEST(CommandLine, LongOptionsDoWhatTheirSwitchesDo) {
    expect_options({
        {{"Q.CFG", "--dry-run"}, true, false, 0.0F},
        {{"Q.CFG", "--local"}, false, true, 0.0F},
        {{"Q.CFG", "--amount=12.50"}, false, false, 12.5F},
        {{"Q.CFG", "--amount=abc"}, false, false, 0.0F},           // as /$abc: the form asks
        {{"Q.CFG", "/$5", "--amount=7.25"}, false, false, 7.25F},  // the later one
        {{"Q.CFG", "--amount=7.25", "/$5"}, false, false, 5.0F},
        // A long option may come before the configuration file, as is usual.
        {{"--local", "--dry-run", "Q.CFG"}, true, true, 0.0F, "Q.CFG"},
        {{"--amount=1", "Q.CFG", "/L"}, false, true, 1.0F, "Q.CFG"},
        // After the file, a word with one dash is still a DOS switch.
        {{"Q.CFG", "-local", "-dry-run"}, true, true, 0.0F},
    });
}

TEST(CommandLine, AnUnknownLongOptionIsNamedAndNothingRuns) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"Q.CFG", "--dryrun"}, "Unknown option --dryrun"},
        {{"Q.CFG", "--dry-run=yes"}, "Unknown option --dry-run=yes"},
        {{"--locale", "Q.CFG"}, "Unknown option --locale"},
        {{"Q.CFG", "/D", "--"}, "Unknown option --"},
        {{"Q.CFG", "--help"}, "Unknown option --help"},  // only alone, as the first argument
        {{"Q.CFG", "--amount"}, "--amount needs its value"},
        {{"Q.CFG", "--amount="}, "--amount needs its value"},
        {{"--bogus"}, "Unknown option --bogus"},  // before it is missed as the file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        Parsed p = parse(c.args, true);
        EXPECT_EQ(p.result, 1);
        EXPECT_NE(p.printed.find(c.named), std::string::npos) << p.printed;
        EXPECT_EQ(p.printed.find("Incorrect syntax"), std::string::npos) << p.printed;
    }
    // Long options alone name no file: the usage text, as with no argument.
    Parsed alone = parse({"--local", "--dry-run"}, true);
    EXPECT_EQ(alone.result, 1);
    EXPECT_NE(alone.printed.find("Incorrect syntax!"), std::string::npos);
}

TEST(CommandLine, TheNodeFromNodeOrABareNumberLeavesTheDosSwitchesAsTheyAre) {
    // DayDream appends the bare node number to a door's command: a word of
    // digits after the file. None of them meant a switch before.
    struct Case {
        std::vector<std::string> args;
        int node;
        bool dry_run, local;
    } cases[] = {
        {{"Q.CFG"}, 0, false, false},
        {{"Q.CFG", "--node=2"}, 2, false, false},
        {{"--node=7", "Q.CFG"}, 7, false, false},
        {{"Q.CFG", "/D", "2"}, 2, true, false},
        {{"Q.CFG", "12", "/L"}, 12, false, true},
        {{"Q.CFG", "3", "--node=4"}, 4, false, false},  // the later one
        {{"Q.CFG", "32767"}, 32767, false, false},
        // Not a node: each still a DOS switch, and unknown ones do nothing.
        {{"Q.CFG", "0"}, 0, false, false},
        {{"Q.CFG", "32768"}, 0, false, false},
        {{"Q.CFG", "2D"}, 0, true, false},  // its second character: /D
        {{"Q.CFG", "1L"}, 0, false, true},
        {{"Q.CFG", "-2"}, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Parsed p = parse(c.args, true);
        ASSERT_EQ(p.result, 0) << p.printed;
        EXPECT_EQ(p.options.config_path, "Q.CFG");
        EXPECT_EQ(p.options.node, c.node);
        EXPECT_EQ(p.options.dry_run, c.dry_run);
        EXPECT_EQ(p.options.force_local, c.local);
        EXPECT_EQ(p.printed, "");
    }
    for (const char* wrong :
         {"--node=0", "--node=x", "--node=", "--node", "--node=99999", "--node=-1", "--node=2x"}) {
        SCOPED_TRACE(wrong);
        Parsed p = parse({"Q.CFG", wrong}, true);
        EXPECT_EQ(p.result, 1);
        EXPECT_NE(p.printed.find("--node needs a node number from 1 to 32767"), std::string::npos)
            << p.printed;
    }
}

TEST(CommandLine, UsageTextWithoutArguments) {
    Parsed p = parse({}, true);  // the caller may be on standard output: it goes to stderr
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.printed,
              "\nIncorrect syntax!\nTo start QUILL, the command line should read:"
              "\n  QUILL CONFIG.FIL [switches]\nWhere CONFIG.FIL is the name of a proper "
              "configuration file.\n"
              "and [switches] corresponds to the following switches:\n"
              "        /D        Demo mode.  No files written!\n"
              "        /$xxx.xx  Force dollar amount of xxx.xx in the check\n"
              "\t\t/LOCAL\t  Force the door into LOCAL mode (runs without DOOR.SYS\n");
}

TEST(CommandLine, ForcedAmountsTheTableCannotHoldAreRefusedByTheRun) {
    // The refusal is the run's, once an earlier caller's marker is gone: the
    // command line only marks it and takes no amount.
    struct Case {
        const char* sw;
        bool refused;
    } cases[] = {{"/$12345.67", true}, {"/$-5", true},       {"/$10000", true},
                 {"/$1e9", true},      {"/$9999.99", false}, {"/$0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sw);
        Parsed p = parse({"Q.CFG", c.sw}, true);
        EXPECT_EQ(p.result, 0);
        EXPECT_EQ(p.options.amount_refused, c.refused);
        if (c.refused) {
            EXPECT_EQ(p.amount, 0.0F);
        }
        EXPECT_EQ(p.printed, "");
    }
}

TEST(CommandLine, HelpAndVersionOnlyAsTheExactFirstArgument) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> answer;
    } cases[] = {
        {{"--help"}, help_text()},
        {{"-h"}, help_text()},
        {{"--version"}, version_text()},
        {{"--version", "/D"}, version_text()},
        {{"Q.CFG", "--help"}, std::nullopt},  // a switch position: the parser refuses it
        {{"--HELP"}, std::nullopt},           // anything else is a configuration file
        {{"-H"}, std::nullopt},
        {{"-help"}, std::nullopt},
        {{"--help="}, std::nullopt},
        {{"--versions"}, std::nullopt},
        {{""}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "quill");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        EXPECT_EQ(information_request(static_cast<int>(argv.size()), argv.data()), c.answer);
    }
}

TEST(CommandLine, RunDoorAnswersHelpAndVersionOnStandardOutputWithStatusZero) {
    // "quill MAJOR.MINOR.PATCH\n", the build's project version.
    std::string version = version_text();
    ASSERT_TRUE(version.starts_with("quill ") && version.ends_with("\n")) << version;
    std::string number = version.substr(6, version.size() - 7);
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << version;
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << version;
    for (std::string first : {"--help", "--version"}) {
        std::string program = "quill";
        char* argv[] = {program.data(), first.data(), nullptr};
        ::testing::internal::CaptureStdout();
        int status = run_door(2, argv);
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(printed, first == "--help" ? help_text() : version_text());
    }
}

}  // namespace
}  // namespace quill
