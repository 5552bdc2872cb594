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

// The report: one line per finding, each problem marked and counted.
struct Report {
    int problems = 0;

    void item(const char* what, const std::string& value) const {
        std::printf("%-15s %s\n", what, value.c_str());
    }
    void problem(const std::string& text) {
        std::printf("PROBLEM: %s\n", text.c_str());
        ++problems;
    }
    void check(const char* what, const StoreCheck& c) {
        if (c.ok)
            item(what, shown_pc_text(c.path) + ": " + c.finding);
        else
            problem(std::string(what) + " " + shown_pc_text(c.path) + " " + c.finding);
    }
};

const char* terminal_mode(const DoorSession& s) {
    if (s.rip_enabled) return "RIP (with ANSI)";
    return s.ansi_enabled ? "ANSI" : "ASCII";
}

// The settings of the caller's line, checked as the opening of the port
// would check them, and the line the run would take.
void report_line(const DoorSession& session, Report& report) {
    TerminalProfile profile = TerminalProfile::CP437;
    const std::string& terminal = door_run().settings.terminal;
    if (!parse_terminal_profile(terminal.c_str(), profile))
        report.problem("QUILL_TERMINAL=" + terminal + ": expected cp437, utf8 or auto");
    const char* profiles[] = {"cp437", "utf8", "auto"};
    std::string said = terminal.empty() ? " (QUILL_TERMINAL unset)" : "";
    // A RIP terminal draws with the PC's font whatever the setting says.
    if (session.rip_enabled && profile != TerminalProfile::CP437) {
        said = std::string(" (QUILL_TERMINAL=") + profiles[static_cast<int>(profile)] +
               " is not for RIP callers)";
        profile = TerminalProfile::CP437;
    }
    report.item("terminal", std::string(terminal_mode(session)) + ", profile " +
                                profiles[static_cast<int>(profile)] + said);
    int telnet = -1;
    std::string why;
    if (!telnet_setting(door_run().settings.telnet, telnet, &why)) report.problem(why);
    bool console_stdio = false;
    if (!console_setting_asks_stdio(console_stdio, &why)) report.problem(why);

    if (session.local_mode) {
        report.item("caller's line", "none: local mode, the sysop at the keyboard");
        return;
    }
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
    if (telnet == 1 || (telnet == -1 && named.empty() && session.line_socket >= 0))
        line += ", telnet on";
    report.item("caller's line", line);
}

// Where the node comes from when the sysop gave it and the drop file did not.
std::string node_source(const RunOptions& options, const DoorSession& session) {
    if (options.force_local) return "";
    const std::string given = options.node > 0 ? "--node=" + std::to_string(options.node)
                                               : "QUILL_NODE=" + door_run().settings.node;
    int16_t node = options.node;
    if (node == 0 && !read_node_number(door_run().settings.node, node)) return "";
    return node == session.node ? " (" + given + ")" : "";
}

void report_caller(const RunOptions& options, DoorSession& session, Report& report) {
    const DropFileReading drop = read_run_drop_file(options, session);
    const bool found = drop.kind != DropFileKind::none && !drop.refused;
    if (options.force_local) {
        report.item("drop file", "none: /L, the local defaults");
    } else if (drop.refused) {
        report.problem(shown_pc_text(drop.path) + " is refused: the run would end there");
    } else if (!found) {
        report.problem("no drop file in " +
                       shown_pc_text(resolved_bbs_directory(session.bbs_directory.c_str())) +
                       " (the door would ask whether to open in local mode)");
    } else {
        report.item("drop file",
                    std::string(drop_file_kind_name(drop.kind)) + " " + shown_pc_text(drop.path));
    }
    for (const std::string& note : drop.notes.messages)
        report.problem(shown_pc_text(note));
    if (!found && !options.force_local) return;
    report.item("caller", shown_pc_text(session.caller_name.c_str()) + " (first name " +
                              shown_pc_text(session.first_name.c_str()) + ", last name " +
                              shown_pc_text(session.last_name.c_str()) + ")");
    report.item("user number", std::to_string(session.user_record_number) +
                                   (session.local_mode ? " (the table gets 0: local mode)" : ""));
    report.item("node", std::to_string(session.node) + node_source(options, session));
    std::string time = std::to_string(session.entry_minutes) + " minutes";
    const std::string from = drop.name + " line " + std::to_string(minutes_line(drop.kind));
    if (drop.minutes_replaced)
        time += " (QUILL_MINUTES; " + from + " gives " + std::to_string(drop.file_minutes) + ")";
    else if (found)
        time += " (" + from + ")";
    report.item("time left", time);
    report_line(session, report);
}

void report_screen_files(Report& report) {
    for (const char* name : {"WELCOME.SCR", "THANKS.SCR", "GOODBYE.SCR"}) {
        const std::string path = resolve_dos_path(name);
        bool exists = true;
        const std::string why = probe_readable(path, &exists);
        if (!exists)
            report.problem(std::string("screen file ") + name +
                           " is not in the working directory (the run would skip it)");
        else if (!why.empty())
            report.problem(std::string("screen file ") + path + " cannot be read: " + why);
        else
            report.item("screen file", path + ": present, readable");
    }
}

int check(const RunOptions& options) {
    Report report;
    // Before any file is opened, as at the start of a run.
    const std::string line_problem = check_named_descriptor(door_run().settings.line);
    if (!line_problem.empty()) report.problem(line_problem);
    if (options.amount_refused)
        report.problem("the forced amount is out of the member table's range (0.00 to 9999.99)");
    if (!exit_status_style_setting(door_run().settings.exit_status))
        report.problem("QUILL_EXIT_STATUS=" + door_run().settings.exit_status +
                       ": expected door or zero");
    const std::string drop_setting_problem = drop_file_settings_problem(door_run().settings);
    if (!drop_setting_problem.empty()) report.problem(drop_setting_problem);

    DoorSession session;
    ConfigFile config;
    const std::string config_error =
        read_door_config_lines(options.config_path.c_str(), door_run().settings, config, session);
    if (!config_error.empty()) {
        std::string text = config_error;
        while (!text.empty() && (text.front() == '\n' || text.front() == '\r'))
            text.erase(0, 1);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        report.problem("configuration " + options.config_path + ": " + text);
        std::printf("%d problem%s.\n", report.problems, report.problems == 1 ? "" : "s");
        return 1;
    }
    const SiteSettingsReading site = read_site_settings(config);
    report.item("configuration",
                shown_pc_text(real_path_of(resolve_dos_path(options.config_path))));
    report.item("BBS directory",
                shown_pc_text(resolved_bbs_directory(session.bbs_directory.c_str())) + " (" +
                    shown_pc_text(session.bbs_name.c_str()) + ")");
    report.item("working dir",
                shown_pc_text(real_path_of(".")) + " (where the screen files are looked for)");

    report_caller(options, session, report);

    if (site.problem == SiteSettingsProblem::too_few_lines)
        report.problem("the program section of the configuration has only " +
                       std::to_string(site.lines_taken) + " of its eight lines");
    else if (site.problem != SiteSettingsProblem::none)
        report.problem(site.sysop_message);
    if (site.problem == SiteSettingsProblem::none) {
        if (options.dry_run) report.item("dry run", "/D: the run would write nothing");
        report.check("member table", check_member_table(site.site.member_table_name.c_str()));
        report.check("log", check_log_file(site.site.member_table_name.c_str()));
    }
    report.check("success marker", check_marker_place(session.bbs_directory.c_str()));
    report_screen_files(report);

    if (report.problems == 0) {
        std::printf("Everything checked is in place: a draft would be stored.\n");
        return 0;
    }
    std::printf("%d problem%s.\n", report.problems, report.problems == 1 ? "" : "s");
    return 1;
}

}  // namespace

DropFileReading read_run_drop_file(const RunOptions& options, DoorSession& session) {
    if (options.force_local) {
        load_local_defaults_into(session);
        return DropFileReading{};
    }
    return read_and_apply_drop_file(session, door_run().settings, options.node,
                                    clock().wall_time());
}

int run_check_command(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quill --check CONFIG.FIL [switches]\n");
        return 1;
    }
    // The switches as the run takes them: argv[1] stands in for the program.
    const std::optional<RunOptions> options = parse_command_line(argc - 1, argv + 1);
    // The report is for whoever runs the check, on standard output.
    choose_console_stream(LOCAL_RUN);
    if (!options) return 1;
    return check(*options);
}

}  // namespace quill
