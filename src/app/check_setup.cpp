/*
 * Goes through the settings, configuration, drop file and storage places a run would use, prints
 * one line per finding and turns the findings into an exit status. run_check_command parses the
 * switches and hands them to check, which owns one Report and one DoorSession and passes them down
 * through the report functions. The order matters: the configuration gives the session its BBS
 * directory before the drop file is read, and the drop file gives it the caller whose name, node,
 * time and line are then printed. An unreadable configuration ends the report early, while other
 * findings are collected in one pass.
 */
#include "app/check_setup.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/config_file.h"
#include "app/run_sequence.h"
#include "door/door_run.h"
#include "door/drop_file_session.h"
#include "host/console/console_stream.h"
#include "host/line/caller_line.h"
#include "host/line/host_line.h"
#include "host/line/terminal_profile.h"
#include "host/os/clock.h"
#include "host/os/dos_path.h"
#include "host/os/file_probe.h"
#include "host/os/run_directory.h"
#include "model/code_page_437.h"
#include "records/store_check.h"

namespace quill {

namespace {

// The report: one line per finding. A PROBLEM is what stops or falsifies a
// draft or sends the caller back (status 1), and says what to do; a NOTE is
// what a run goes on past.
struct Report {
    // This count alone decides the exit status; the notes only change the wording of the last
    // line.
    int problems = 0;
    int notes = 0;

    // Touches neither counter, so a report made of items alone ends with the "Everything checked
    // is in place" line.
    void item(const char* what, const std::string& value) const {
        std::printf("%-15s %s\n", what, value.c_str());
    }
    void problem(const std::string& text, const std::string& to_do) {
        std::printf("PROBLEM: %s: %s\n", text.c_str(), to_do.c_str());
        ++problems;
    }
    void note(const std::string& text) {
        std::printf("NOTE: %s\n", text.c_str());
        ++notes;
    }
    // Reads both counters, so it must come after the last finding. With 0 problems and 2 notes it
    // prints "0 problems, 2 notes. A draft would be stored." and gives 0; with 1 problem and no
    // note it prints "1 problem, 0 notes." and gives 1.
    int close() const {
        if (problems == 0 && notes == 0) {
            std::printf("Everything checked is in place: a draft would be stored.\n");
            return 0;
        }
        std::printf("%d problem%s, %d note%s.%s\n", problems, problems == 1 ? "" : "s", notes,
                    notes == 1 ? "" : "s", problems == 0 ? " A draft would be stored." : "");
        return problems == 0 ? 0 : 1;
    }
};

// What to do about a place a draft goes that failed its check.
std::string store_fix(const StoreCheck& c, const char* kind) {
    // The tests below run from the outer cause to the inner one: the directory, the file's absence
    // or access, its lock, then whatever is left. The first match gives the advice, so each branch
    // relies on the earlier ones having been ruled out.
    const std::string user = effective_user_name();
    const std::string dir = directory_of_path(c.path);
    if (!directory_exists(dir))
        return "create " + dir + " (mkdir -p " + dir + ") writable by the door's user " + user;
    // The marker is written beside itself and renamed into place: its
    // directory is what must take it, whether an earlier one is there or not.
    bool exists = true;
    // Only the answer about existence is wanted here; the reason the probe returns is dropped.
    probe_readable(c.path, &exists);
    if (!exists || std::string(kind) == "success marker")
        return "give the door's user " + user + " write access to " + dir + " (chown " + user +
               " " + dir + " && chmod u+w " + dir + ")";
    // By now the file is known to exist, so the advice can name the file itself instead of its
    // directory.
    if (!probe_append(c.path, &exists).empty())
        return "give the door's user " + user + " write access to it (chown " + user + " " +
               c.path + " && chmod u+rw " + c.path + ")";
    // This and the next test choose by the opening words of the finding (rfind from position 0 is
    // a starts-with test). If the store check's wording changes, these prefixes must change with
    // it, or the finding falls through to the more general advice below.
    if (c.finding.rfind("its header cannot be locked", 0) == 0)
        return "keep the table on a file system that locks (a local disk, or NFS with its lock "
               "service)";
    if (c.finding.rfind("another program held", 0) == 0)
        return "find the program that holds it (fuser " + c.path + ") and end it";
    // A member table whose finding matched none of the tests above is not helped by changing
    // rights, so the advice is to replace it or name another.
    if (std::string(kind) == "member table")
        return "move it aside (the first draft creates a new table) or name another table on "
               "taken line 3";
    // The log ends here when the tests above explain nothing, since its kind has no branch of its
    // own.
    return "give the door's user " + user + " write access to it and to " + dir;
}

// `what` is both the printed label and the key that store_fix compares, so a caller must pass
// exactly "member table" or "success marker" to get the advice meant for that place.
void check_place(Report& report, const char* what, const StoreCheck& c) {
    if (c.ok)
        report.item(what, shown_pc_text(c.path) + ": " + c.finding);
    else
        report.problem(std::string(what) + " " + shown_pc_text(c.path) + " " + c.finding,
                       store_fix(c, what));
}

// What to do about a QUILL_* setting the door refuses: its own name.
std::string setting_fix(const std::string& why) {
    // The setting's name is cut out of the message itself: "QUILL_TERMINAL=foo: expected cp437,
    // utf8 or auto" becomes "set QUILL_TERMINAL to what is expected, or unset it". Messages passed
    // in must therefore open with NAME=value; others get the general sentence.
    const std::size_t equals = why.find('=');
    if (why.rfind("QUILL_", 0) != 0 || equals == std::string::npos)
        return "fix that setting in the door's environment";
    return "set " + why.substr(0, equals) + " to what is expected, or unset it";
}

// RIP is tested first because it wins over whatever the ANSI flag says.
const char* terminal_mode(const DoorSession& s) {
    if (s.rip_enabled) return "RIP (with ANSI)";
    return s.ansi_enabled ? "ANSI" : "ASCII";
}

// The settings of the caller's line, checked as the opening of the port
// would check them, and the line the run would take.
void report_line(const DoorSession& session, Report& report) {
    TerminalProfile profile = TerminalProfile::CP437;
    const std::string& terminal = door_run().settings.terminal;
    if (!parse_terminal_profile(terminal.c_str(), profile)) {
        const std::string why = "QUILL_TERMINAL=" + terminal + ": expected cp437, utf8 or auto";
        report.problem(why, setting_fix(why));
    }
    // Indexed by the numeric value of TerminalProfile, so the order here must stay that of the
    // enum, and a profile added there needs an entry here.
    const char* profiles[] = {"cp437", "utf8", "auto"};
    std::string said = terminal.empty() ? " (QUILL_TERMINAL unset)" : "";
    // A RIP terminal draws with the PC's font whatever the setting says.
    if (session.rip_enabled && profile != TerminalProfile::CP437) {
        // Built before `profile` is overwritten, because it names the setting that is being passed
        // over: QUILL_TERMINAL=utf8 with a RIP caller prints "profile cp437 (QUILL_TERMINAL=utf8
        // is not for RIP callers)".
        said = std::string(" (QUILL_TERMINAL=") + profiles[static_cast<int>(profile)] +
               " is not for RIP callers)";
        profile = TerminalProfile::CP437;
    }
    report.item("terminal", std::string(terminal_mode(session)) + ", profile " +
                                profiles[static_cast<int>(profile)] + said);
    // -1 means the setting leaves the choice open; the test near the end of the function then lets
    // the kind of line decide.
    int telnet = -1;
    std::string why;
    if (!telnet_setting(door_run().settings.telnet, telnet, &why))
        report.problem(why, setting_fix(why));
    bool console_stdio = false;
    // Only the verdict counts here, the value read is not used. `why` is shared with the telnet
    // check above and is read just after a check has failed.
    if (!console_setting_asks_stdio(console_stdio, &why)) report.problem(why, setting_fix(why));

    // The settings above are checked before this return, so a refused one is reported for a local
    // session too.
    if (session.local_mode) {
        report.item("caller's line", "none: local mode, the sysop at the keyboard");
        return;
    }
    // A line named in QUILL_LINE comes before the drop file's socket handle, and the handle before
    // standard input and output. A negative handle means the drop file gave none.
    const std::string& named = door_run().settings.line;
    std::string line;
    if (!named.empty()) {
        line = "QUILL_LINE=" + named;
        if (named.rfind("fd:", 0) == 0) line += " (the descriptor the BBS hands over)";
    } else if (session.line_socket >= 0) {
        line = "socket handle " + std::to_string(session.line_socket) + " of DOOR32.SYS";
        if (!is_open_socket(session.line_socket))
            line += " (not an open socket here: the run would take standard input and output)";
    } else {
        line = "standard input and output (QUILL_LINE unset)";
    }
    // An explicit 1 turns telnet on for whichever line was chosen. Left open, it is on only for
    // the drop file's socket handle, and not when QUILL_LINE names the line, even if a handle is
    // there as well.
    if (telnet == 1 || (telnet == -1 && named.empty() && session.line_socket >= 0))
        line += ", telnet on";
    report.item("caller's line", line);
}

// Where the node comes from when the sysop gave it and the drop file did not.
std::string node_source(const RunOptions& options, const DoorSession& session) {
    // With /L the drop file and the node options play no part in the session, so no source is
    // named.
    if (options.force_local) return "";
    const std::string given = options.node > 0 ? "--node=" + std::to_string(options.node)
                                               : "QUILL_NODE=" + door_run().settings.node;
    // --node comes before QUILL_NODE, and 0 means the switch was not given. When the setting holds
    // no readable number either, there is no source to name.
    int16_t node = options.node;
    if (node == 0 && !read_node_number(door_run().settings.node, node)) return "";
    // The source is shown only if the session really ended up with that number: --node=3 gives "
    // (--node=3)" when the session's node is 3, and nothing when it is 2.
    return node == session.node ? " (" + given + ")" : "";
}

// A drop-file line whose value the stored draft takes as it is: the user
// number, and the security level when the user data comes from the drop
// file (W); "" for a line the run goes on without.
std::string draft_line(DropFileKind kind, int line, bool level_stored) {
    // `level` tells the two kinds of value apart: true for the security level, which counts only
    // when `level_stored` is set, false for the user number, which counts in both cases.
    struct Line {
        DropFileKind kind;
        int line;
        bool level;
    };
    static constexpr Line LINES[] = {
        {DropFileKind::door_sys, 15, true},   {DropFileKind::door_sys, 26, false},
        {DropFileKind::door32_sys, 5, false}, {DropFileKind::door32_sys, 8, true},
        {DropFileKind::bbsdev_drp, 5, false}, {DropFileKind::dorinfo, 11, true},
        {DropFileKind::chain_txt, 1, false},  {DropFileKind::chain_txt, 11, true},
    };
    for (const Line& l : LINES)
        if (l.kind == kind && l.line == line && (!l.level || level_stored))
            return l.level ? "security level" : "user number";
    return "";
}

// The first line at or after `from` that the stored draft takes ("" for none).
std::string draft_line_from(DropFileKind kind, int from, bool level_stored) {
    for (int line = from; line > 0 && line <= 64; ++line) {
        std::string what = draft_line(kind, line, level_stored);
        if (!what.empty()) return what + " (line " + std::to_string(line) + ")";
    }
    return "";
}

// Each note on the drop file, weighed by what the run does with it.
void report_drop_notes(const DropFileReading& drop, bool level_stored, Report& report) {
    const std::string user = effective_user_name();
    for (std::size_t i = 0; i < drop.notes.messages.size(); ++i) {
        const std::string text = shown_pc_text(drop.notes.messages[i]);
        // Messages and positions are matched by index; the bound keeps a message without a
        // position from reading past the end of `at`.
        const DropNoteAt at = i < drop.notes.at.size() ? drop.notes.at[i] : DropNoteAt{};
        std::string lost;
        std::string fix = "have the BBS write that line right";
        // The cases that end in `continue` have reported a whole problem of their own. Those that
        // `break` have only filled `lost`, and the test after the switch decides from it between a
        // note and a problem.
        switch (at.kind) {
            case DropNoteKind::refusal:
                report.problem(text,
                               "the run would end there without a draft: have the BBS write "
                               "that line right, or remove the file");
                continue;
            case DropNoteKind::passed_over:
                report.problem(text,
                               "the run would read the next drop file, maybe an earlier "
                               "caller's: give the door's user " +
                                   user + " read access to it (chown " + user + " or chmod o+r)");
                continue;
            case DropNoteKind::named_absent:
                report.problem(text,
                               "the run would read the BBS directory's file instead: "
                               "fix or unset BBSDEV_DRP");
                continue;
            case DropNoteKind::no_time:
                report.problem(text,
                               "set QUILL_MINUTES, or have the BBS write the caller's "
                               "time there");
                continue;
            case DropNoteKind::missing:
                // A file that breaks off loses the lines from this one on, so the first stored
                // value among them is looked for. A bad value, in the next case, concerns its own
                // line alone.
                lost = draft_line_from(drop.kind, at.line, level_stored);
                fix = "have the BBS write the whole file";
                break;
            case DropNoteKind::value:
                lost = draft_line(drop.kind, at.line, level_stored);
                break;
        }
        // A refused file stores no draft at all: its other lines lose none.
        if (lost.empty() || drop.refused)
            report.note(text);
        else
            report.problem(text, "the draft would be stored with a wrong " + lost + ": " + fix);
    }
}

// What to do when the directory holds no drop file.
std::string no_drop_file_fix(const RunOptions& options) {
    return "have the BBS write DOOR.SYS (or another drop file the door reads) there, or fix "
           "line 1 of " +
           options.config_path + " to name the directory it writes to";
}

void report_caller(const RunOptions& options, DoorSession& session, bool level_stored,
                   bool directory_there, Report& report) {
    // This call also fills the session, so the caller, node, time and line printed below are right
    // only after it.
    const DropFileReading drop = read_run_drop_file(options, session);
    // False both for no file and for a refused one; the branches below test `refused` first to
    // keep the two apart.
    const bool found = drop.kind != DropFileKind::none && !drop.refused;
    if (options.force_local) {
        report.item("drop file", "none: /L, the local defaults");
    } else if (drop.refused) {
        report.item("drop file", std::string(drop_file_kind_name(drop.kind)) + " " +
                                     shown_pc_text(drop.path) +
                                     ": refused, the run would end there");
    } else if (!found && !directory_there) {
        // Only an item here, because report_bbs_directory raises the problem for the same missing
        // directory; a problem in both places would count one cause twice.
        report.item("drop file", "none: there is no BBS directory");
    } else if (!found) {
        report.problem("no drop file in " +
                           shown_pc_text(resolved_bbs_directory(session.bbs_directory.c_str())) +
                           " (the door would ask whether to open in local mode)",
                       no_drop_file_fix(options));
    } else {
        report.item("drop file",
                    std::string(drop_file_kind_name(drop.kind)) + " " + shown_pc_text(drop.path));
    }
    // Comes before the return below, since a file that was refused or passed over leaves notes
    // that must be shown although no caller was read.
    report_drop_notes(drop, level_stored, report);
    // Without an accepted drop file the session has no caller to describe. With /L it has the
    // local defaults, so the report goes on.
    if (!found && !options.force_local) return;
    report.item("caller", shown_pc_text(session.caller_name.c_str()) + " (first name " +
                              shown_pc_text(session.first_name.c_str()) + ", last name " +
                              shown_pc_text(session.last_name.c_str()) + ")");
    report.item("user number", std::to_string(session.user_record_number) +
                                   (session.local_mode ? " (the table gets 0: local mode)" : ""));
    report.item("node", std::to_string(session.node) + node_source(options, session));
    // The session's minutes are the ones in force. Where QUILL_MINUTES replaced the file's value,
    // that value is printed beside them, so that the sysop sees both figures.
    std::string time = std::to_string(session.entry_minutes) + " minutes";
    const std::string from = drop.name + " line " + std::to_string(minutes_line(drop.kind));
    if (drop.minutes_replaced)
        time += " (QUILL_MINUTES; " + from + " gives " + std::to_string(drop.file_minutes) + ")";
    else if (found)
        time += " (" + from + ")";
    report.item("time left", time);
    report_line(session, report);
}

// A screen file the run cannot open is skipped: the draft is still taken.
void report_screen_files(Report& report) {
    for (const char* name : {"WELCOME.SCR", "THANKS.SCR", "GOODBYE.SCR"}) {
        const std::string path = resolve_dos_path(name);
        bool exists = true;
        // Absence is tested first, then the reason given for a file that is there. Both stay
        // notes, so a screen file cannot change the exit status.
        const std::string why = probe_readable(path, &exists);
        if (!exists)
            report.note(std::string("screen file ") + name +
                        " is not in the working directory (the run would skip it)");
        else if (!why.empty())
            report.note(std::string("screen file ") + path + " cannot be read: " + why +
                        " (the run would skip it)");
        else
            report.item("screen file", path + ": present, readable");
    }
}

// The marker's place, after the BBS directory itself: a directory that is
// not there is named as such, once.
void report_bbs_directory(const RunOptions& options, const DoorSession& session,
                          bool directory_there, Report& report) {
    const std::string dir = resolved_bbs_directory(session.bbs_directory.c_str());
    if (!directory_there) {
        report.problem("the BBS directory " + shown_pc_text(dir) + " does not exist",
                       "create it or fix line 1 of " + options.config_path);
        return;
    }
    check_place(report, "success marker", check_marker_place(session.bbs_directory.c_str()));
}

// Flattens messages laid out for the screen: each run of spaces and line ends becomes one space,
// and those at either end go. "\n\nCould Not Read A.FIL\n" gives "Could Not Read A.FIL". Tabs are
// kept.
std::string one_line(std::string text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == ' ') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// What to do about a configuration the run refuses.
std::string config_fix(const std::string& text, const std::string& path) {
    // Expects text that one_line has already flattened; the reader's messages open with line ends,
    // and "Line " would not stand at position 0 in them.
    if (text.rfind("Line ", 0) == 0) {
        const std::size_t end = text.find(' ', 5);
        return "fix line " + text.substr(5, end - 5) + " of " + path;
    }
    return "name the configuration file the BBS starts the door with, readable by the door's "
           "user " +
           effective_user_name();
}

int check(const RunOptions& options) {
    Report report;
    // Before any file is opened, as at the start of a run.
    const std::string line_problem = check_named_descriptor(door_run().settings.line);
    // A file opened before this check could be given the very descriptor number the setting names,
    // and would then pass for the caller's line.
    if (!line_problem.empty())
        report.problem(line_problem,
                       "hand the caller's line over on that descriptor, or fix QUILL_LINE");
    if (options.amount_refused)
        report.problem("the forced amount is out of the member table's range (0.00 to 9999.99)",
                       "give an amount within it");
    if (!exit_status_style_setting(door_run().settings.exit_status))
        report.problem("QUILL_EXIT_STATUS=" + door_run().settings.exit_status +
                           ": expected door or zero",
                       "set QUILL_EXIT_STATUS to door or zero, or unset it");
    const std::string drop_setting_problem = drop_file_settings_problem(door_run().settings);
    if (!drop_setting_problem.empty())
        report.problem(drop_setting_problem, setting_fix(drop_setting_problem));

    DoorSession session;
    ConfigFile config;
    const std::string config_error =
        read_door_config_lines(options.config_path.c_str(), door_run().settings, config, session);
    // What follows reads the session or the site lines, and neither is complete without the
    // configuration, so the report closes here with the problems found so far.
    if (!config_error.empty()) {
        const std::string text = one_line(config_error);
        report.problem("configuration " + options.config_path + ": " + text,
                       config_fix(text, options.config_path));
        return report.close();
    }
    // Goes on in the same open file where the hardware lines ended, so it has to follow their
    // successful reading. A problem in this section is held back until the caller has been
    // reported.
    const SiteSettingsReading site = read_site_settings(config);
    const std::string bbs_directory = resolved_bbs_directory(session.bbs_directory.c_str());
    // Looked up once and passed to both functions that depend on it, so that they agree on which
    // one reports a missing directory.
    const bool directory_there = directory_exists(bbs_directory);
    report.item("configuration",
                shown_pc_text(real_path_of(resolve_dos_path(options.config_path))));
    report.item("BBS directory", shown_pc_text(bbs_directory) + " (" +
                                     shown_pc_text(session.bbs_name.c_str()) + ")");
    report.item("working dir",
                shown_pc_text(real_path_of(".")) + " (where the screen files are looked for)");

    // The drop file's security level reaches the table only with W as the user data source. If the
    // program section could not be read whole, this is false, and a bad level line stays a note.
    const bool level_stored =
        site.problem == SiteSettingsProblem::none && site.site.user_data_source == USER_DATA_W;
    report_caller(options, session, level_stored, directory_there, report);

    if (site.problem == SiteSettingsProblem::too_few_lines)
        report.problem("the program section of the configuration has only " +
                           std::to_string(site.lines_taken) + " of its eight lines",
                       "add the missing lines to " + options.config_path);
    else if (site.problem != SiteSettingsProblem::none)
        report.problem(one_line(site.sysop_message),
                       "shorten taken line 3 of " + options.config_path);
    // Both places are found from the table's name, which can be relied on only when the section
    // was read without a problem.
    if (site.problem == SiteSettingsProblem::none) {
        // The places are still checked with /D, so a dry run's report also tells whether a real
        // one could store its draft.
        if (options.dry_run) report.item("dry run", "/D: the run would write nothing");
        check_place(report, "member table",
                    check_member_table(site.site.member_table_name.c_str()));
        check_place(report, "log", check_log_file(site.site.member_table_name.c_str()));
    }
    report_bbs_directory(options, session, directory_there, report);
    report_screen_files(report);
    return report.close();
}

}  // namespace

DropFileReading read_run_drop_file(const RunOptions& options, DoorSession& session) {
    if (options.force_local) {
        load_local_defaults_into(session);
        // An empty reading carries no file and no notes, so a caller of this function needs no
        // separate path for /L.
        return DropFileReading{};
    }
    return read_and_apply_drop_file(session, door_run().settings, options.node,
                                    clock().wall_time());
}

int run_check_command(int argc, char** argv) {
    // The program, --check and the configuration path are the least there can be. `quill --check
    // CONFIG.FIL /L` arrives as 4 arguments and goes to the parser as 3, with --check in the
    // program's place.
    if (argc < 3) {
        std::fprintf(stderr, "usage: quill --check CONFIG.FIL [switches]\n");
        return 1;
    }
    // The switches as the run takes them: argv[1] stands in for the program.
    const std::optional<RunOptions> options = parse_command_line(argc - 1, argv + 1);
    // The report is for whoever runs the check, on standard output.
    choose_console_stream(LOCAL_RUN);
    // Without options there is nothing to check, so this ends with status 1 and no report.
    if (!options) return 1;
    return check(*options);
}

}  // namespace quill
