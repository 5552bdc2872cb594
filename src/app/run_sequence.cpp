#include "app/run_sequence.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/config_file.h"
#include "app/program_info.h"
#include "app/run_end.h"
#include "app/store_precheck.h"
#include "door/caller_screen.h"
#include "door/door_opening.h"
#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/sysop_notice.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "door/time_watch.h"
#include "dropfile/drop_file_search.h"
#include "host/console/console_stream.h"
#include "host/line/host_line.h"
#include "host/os/clock.h"
#include "host/os/dos_path.h"
#include "host/os/tick_wait.h"
#include "interview/check_form.h"
#include "interview/welcome_screen.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/run_options.h"
#include "model/site_settings.h"
#include "records/member_table.h"
#include "records/transaction_log.h"
#include "records/user_data_import.h"
#include "screen/screen_file.h"

namespace quill {

namespace {

// The largest amount the member table's TOTAL_DUE column (N 7.2) can hold.
constexpr float kLargestAmount = 9999.99F;

void print_usage() {
    console_print("%s", "\nIncorrect syntax!\nTo start QUILL, the command line should read:");
    console_print("%s",
                  "\n  QUILL CONFIG.FIL [switches]\nWhere CONFIG.FIL is the name of a proper "
                  "configuration file.\n");
    console_print("%s", "and [switches] corresponds to the following switches:\n");
    console_print("%s", "        /D        Demo mode.  No files written!\n");
    console_print("%s", "        /$xxx.xx  Force dollar amount of xxx.xx in the check\n");
    console_print("%s", "\t\t/LOCAL\t  Force the door into LOCAL mode (runs without DOOR.SYS\n");
}

// The amount after "$": leading blanks skipped, the longest decimal number
// that follows, 0 when there is none. Only plain decimal notation counts.
float parse_amount(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    std::string number;
    if (*p == '+' || *p == '-') number += *p++;
    bool digits = false;
    while (*p >= '0' && *p <= '9')
        number += *p++, digits = true;
    if (*p == '.') {
        number += *p++;
        while (*p >= '0' && *p <= '9')
            number += *p++, digits = true;
    }
    if (!digits) return 0.0F;
    if (*p == 'e' || *p == 'E') {
        std::string exponent = "e";
        const char* q = p + 1;
        if (*q == '+' || *q == '-') exponent += *q++;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                exponent += *q++;
            number += exponent;
        }
    }
    return static_cast<float>(std::strtod(number.c_str(), nullptr));
}

// A DOS switch: only its second character counts, and one the door does not
// know is ignored without a message.
void take_dos_switch(const char* sw, RunOptions& options) {
    if (sw[0] == '\0') return;
    switch (sw[1]) {
        case 'D':
        case 'd':
            options.dry_run = true;
            break;
        case '$':
            options.forced_amount = parse_amount(sw + 2);
            break;
        case 'L':
        case 'l':
            options.force_local = true;
            break;
        default:
            break;
    }
}

// A GNU-style word for one of the switches: false when the door does not know
// it, with why in `problem`.
bool take_long_option(std::string_view word, RunOptions& options, std::string& problem) {
    if (word == "--dry-run") {
        options.dry_run = true;
        return true;
    }
    if (word == "--local") {
        options.force_local = true;
        return true;
    }
    constexpr std::string_view node = "--node=";
    if (word.starts_with(node) || word == "--node") {
        if (word.size() > node.size() && read_node_number(word.substr(node.size()), options.node))
            return true;
        problem = "The option --node needs a node number from 1 to " + std::to_string(NODE_MAX) +
                  ", as in --node=2.";
        return false;
    }
    constexpr std::string_view amount = "--amount=";
    if (word.starts_with(amount) && word.size() > amount.size()) {
        options.forced_amount = parse_amount(std::string(word.substr(amount.size())).c_str());
        return true;
    }
    if (word == "--amount" || word == amount)
        problem = "The option --amount needs its value, as in --amount=12.50.";
    else
        problem = "Unknown option " + std::string(word) + " (quill --help lists the switches).";
    return false;
}

}  // namespace

CommandLine read_command_line(int argc, char** argv) {
    CommandLine line;
    RunOptions& options = line.options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word.starts_with("--")) {
            // Nothing is started on a word the door does not know: a typo of
            // --dry-run must not write a record. The words after it are still
            // read, for the configuration file that names the earlier marker.
            std::string problem;
            if (!take_long_option(word, options, problem) && line.problem.empty())
                line.problem = problem;
        } else if (!line.config_named) {
            options.config_path = argv[i];
            line.config_named = true;
        } else if (!read_node_number(word, options.node)) {
            // A bare number is the node, as BBSes append it to a door's
            // command; it is no DOS switch, so none changes its meaning.
            take_dos_switch(argv[i], options);
        }
    }
    const bool usable = line.problem.empty() && line.config_named;
    choose_console_stream(usable ? RunPlace{options.force_local} : LINE_DECIDES);
    // A forced amount must fit the member table and make sense as a draft.
    // The run refuses it once an earlier caller's marker is gone.
    float amount = options.forced_amount;
    if (!(amount >= 0.0F && amount <= kLargestAmount)) {
        options.forced_amount = 0.0F;
        options.amount_refused = true;
    }
    return line;
}

namespace {

// What is wrong with the command line, told on the console stream: false
// when the run cannot go on.
bool tell_command_line_problem(const CommandLine& line) {
    if (!line.problem.empty()) {
        console_print("\n%s\n", line.problem.c_str());
        return false;
    }
    if (!line.config_named) {
        print_usage();
        return false;
    }
    return true;
}

}  // namespace

std::optional<RunOptions> parse_command_line(int argc, char** argv) {
    const CommandLine line = read_command_line(argc, argv);
    if (!tell_command_line_problem(line)) return std::nullopt;
    return line.options;
}

namespace {

// About five seconds: long enough for the sysop to read a notice on the
// local screen before the closing screen draws over it.
constexpr uint16_t NOTICE_TICKS = 91;

// A program section the run cannot go on with: the sysop hears why, and the
// caller sees how many lines there were.
RunEnd refuse_site_settings(const SiteSettingsReading& reading) {
    if (reading.problem == SiteSettingsProblem::too_few_lines) {
        char note[80];
        std::snprintf(note, sizeof note, "has only %d of the 8 lines of the program's section",
                      reading.lines_taken);
        tell_sysop(("Door closed: the configuration file " +
                    resolve_dos_path(door_run().options.config_path) + " " + note)
                       .c_str());
        char message[80];
        std::snprintf(message, sizeof message,
                      "Error proccessing configuration file.  Found %d lines.",
                      reading.lines_taken);
        show_text(message, NO_BELL, END_LINE);
        press_any_key();
        return fatal_exit(RunOutcome::settings_unusable,
                          std::string("door closed: the configuration file ") + note);
    }
    tell_sysop(reading.sysop_message.c_str());
    return fatal_exit(RunOutcome::settings_unusable,
                      "door closed: the member table name is too long");
}

// Every screen is 80 columns wide: on a narrower one the forms and the check
// picture cannot be read, so no draft is taken.
RunEnd refuse_narrow_screen() {
    const int columns = door_run().session.screen_columns;
    char line[96];
    std::snprintf(line, sizeof line,
                  "Door closed for this caller: the screen is %d columns wide, the door needs %d",
                  columns, SCREEN_WIDTH);
    tell_sysop(line);
    // Short lines: they must read whole on the narrow screen.
    std::snprintf(line, sizeof line,
                  "\r\nSorry, this door needs a screen\r\n%d columns wide; yours has %d.\r\n",
                  SCREEN_WIDTH, columns);
    char words[80];
    std::snprintf(words, sizeof words, "door closed: the caller's screen is %d columns wide",
                  columns);
    return close_door(RunOutcome::screen_too_narrow, line, words);
}

// The earlier run's marker and the leftovers of its writing, gone before
// anything else can end this run: the BBS would credit that caller's draft
// to it. ok false when the marker itself stays.
RecordOutcome remove_earlier_marker(const char* bbs_directory) {
    if (bbs_directory[0] == '\0') return RecordOutcome{};
    RecordOutcome leftover = remove_marker_leftovers(bbs_directory);
    if (!leftover.ok)
        sysop_note("QUILL: the unfinished success marker %s cannot be deleted: %s\n",
                   leftover.path.c_str(), leftover.reason.c_str());
    return delete_success_marker(bbs_directory);
}

std::string stuck_marker_note(const RecordOutcome& marker) {
    return "Door closed: the earlier success marker " + marker.path +
           " cannot be deleted: " + marker.reason;
}

// A marker that stays means no interview: the caller hears that the door is
// closed, and a start that fails on the way ends the same way, never with
// the status of a recorded draft.
RunEnd close_for_stuck_marker(const RecordOutcome& marker) {
    const std::string note = stuck_marker_note(marker);
    try {
        open_door();
    } catch (const LeavingDoor& leaving) {
        if (leaving.end.outcome != RunOutcome::start_up_failed) throw;
        RunEnd end = leaving.end;
        end.outcome = RunOutcome::marker_stuck;
        end.sysop_note = note;
        end.what += "; the earlier SUCCESS.QLD cannot be deleted";
        return end;
    }
    tell_sysop(note.c_str());
    return close_door(RunOutcome::marker_stuck,
                      "\r\n\r\nSorry, this door is not available right now.\r\n");
}

// "draft of 12.50": the amount is the only part of a draft the sysop's end
// line gives.
std::string draft_words(const char* before, const char* after) {
    char words[96];
    std::snprintf(words, sizeof words, "%sdraft of %.2f%s", before,
                  static_cast<double>(door_run().draft.TOTAL_DUE), after);
    return words;
}

// The table, then the log line and the marker: each failure told to the
// sysop. A notice after the table took the draft stays on the local screen
// for a moment before the closing screen.
RunEnd store_draft() {
    DoorRun& run = door_run();
    RecordOutcome stored =
        append_member_record(run.draft, run.session, run.site.member_table_name.c_str());
    if (!stored.ok) {
        tell_sysop(("Draft not recorded in " + stored.path + ": " + stored.reason).c_str());
        put_text(DRAFT_NOT_RECORDED_NOTICE);
        press_any_key();
        return finish_run(RunOutcome::draft_not_recorded,
                          draft_words("", " not recorded: the member table did not take it"));
    }
    std::string missing;
    RecordOutcome logged = append_log_line(run.draft, run.site.member_table_name.c_str());
    if (!logged.ok) {
        tell_sysop(
            ("Draft recorded, but no log line in " + logged.path + ": " + logged.reason).c_str());
        missing = ", but no log line";
    }
    RecordOutcome marked = write_success_marker(run.draft, run.session.bbs_directory.c_str());
    if (!marked.ok) {
        tell_sysop(("Draft recorded, but no success marker " + marked.path + ": " + marked.reason)
                       .c_str());
        missing += missing.empty() ? ", but no success marker" : " and no success marker";
    }
    if (!missing.empty()) wait_ticks(NOTICE_TICKS);
    return finish_run(RunOutcome::draft_completed,
                      draft_words("", (" recorded" + missing).c_str()));
}

// What stops the run before the door opens, found before the configuration
// file is read and told only after its line 1 took the earlier marker away.
struct StartProblem {
    std::string message;  // for the sysop's console stream, as it is printed
    std::string words;    // for the run's end line
};

// The end line's words for a message: its first line, after "QUILL: ".
StartProblem start_problem(std::string message) {
    std::string first;
    std::size_t at = message.find_first_not_of('\n');
    if (at != std::string::npos) first = message.substr(at, message.find('\n', at) - at);
    if (first.starts_with("QUILL: ")) first.erase(0, 7);
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ' || first.back() == '.'))
        first.pop_back();
    return StartProblem{std::move(message), "not started: " + first};
}

// A start that fails: every problem told, in the order found. Without a BBS
// directory no earlier marker could be deleted, so the status is never the
// 1 a BBS reads beside a marker as a recorded draft.
RunEnd refuse_start_up(const std::vector<StartProblem>& problems, const RecordOutcome& marker,
                       bool directory_known) {
    for (const StartProblem& p : problems)
        console_print("%s", p.message.c_str());
    const std::string& words = problems.front().words;
    if (!directory_known)
        return RunEnd{RunOutcome::directory_unknown,
                      Closing::unopened,
                      {},
                      {},
                      words + "; BBS directory unknown"};
    if (!marker.ok)
        return RunEnd{RunOutcome::marker_stuck,
                      Closing::unopened,
                      {},
                      stuck_marker_note(marker),
                      words + "; the earlier SUCCESS.QLD cannot be deleted"};
    return RunEnd{RunOutcome::start_up_failed, Closing::unopened, {}, {}, words};
}

// The fixed run sequence after the command line, to the end it reaches. A
// way out from deep inside a wait unwinds past it (LeavingDoor). `problems`
// are what the command line and the settings read before it found wrong.
RunEnd run_steps(const CommandLine& command, std::vector<StartProblem> problems) {
    if (!command.config_named) {
        tell_command_line_problem(command);
        const std::string words =
            command.problem.empty()
                ? "not started: no configuration file named"
                : start_problem(command.problem).words + "; no configuration file named";
        problems.insert(problems.begin(), StartProblem{"", words});
        return refuse_start_up(problems, RecordOutcome{}, false);
    }
    ConfigFile config;
    const std::string config_error = read_door_config_lines(
        door_run().options.config_path.c_str(), door_run().settings, config, door_run().session);
    // Line 1 names the marker's place: it goes before anything can end the run.
    const bool directory_known = !door_run().session.bbs_directory.empty();
    const RecordOutcome marker = remove_earlier_marker(door_run().session.bbs_directory.c_str());
    if (!config_error.empty()) problems.push_back(start_problem(config_error));
    if (door_run().options.amount_refused) {
        char message[80];
        std::snprintf(message, sizeof message,
                      "\n\nThe forced amount must be between 0.00 and %.2f.\n\n",
                      static_cast<double>(kLargestAmount));
        problems.push_back(start_problem(message));
    }
    if (!problems.empty()) return refuse_start_up(problems, marker, directory_known);
    if (!marker.ok) return close_for_stuck_marker(marker);

    open_door();
    take_caller_screen_size();
    const SiteSettingsReading site = read_site_settings(config);
    if (site.problem != SiteSettingsProblem::none) return refuse_site_settings(site);
    door_run().site = site.site;

    const LocalTime today = clock().local_time();
    door_run().draft.ENTRY_DATE = CalendarDate{today.year, today.month, today.day};

    if (caller_screen_too_narrow()) return refuse_narrow_screen();
    if (std::optional<RunEnd> refused = refuse_unstorable_draft()) return *refused;

    prefill_draft(load_bbs_user_data(door_run().session, door_run().site), door_run().session,
                  door_run().site, door_run().draft);

    show_screen_file("WELCOME.SCR", PAGE_YES_NO_REDISPLAY);
    if (show_welcome() != 0)
        return finish_run(RunOutcome::returned_to_bbs, "the caller declined at the welcome screen");

    if (take_check_draft(door_run().draft.TOTAL_DUE) != 0) {
        door_run().draft.TOTAL_DUE = 0.0F;
        return finish_run(RunOutcome::returned_to_bbs, "the caller abandoned the draft");
    }

    // The log line and the marker follow only a draft that is on disk in the
    // table; otherwise the caller and the sysop hear of it.
    if (door_run().draft.TOTAL_DUE <= 0.0F)
        return finish_run(RunOutcome::draft_completed,
                          "draft completed without an amount: nothing written");
    if (door_run().options.dry_run)
        return finish_run(RunOutcome::draft_completed,
                          draft_words("dry run: ", " completed, nothing written"));
    return store_draft();
}

}  // namespace

std::optional<ExitStatusStyle> exit_status_style_setting(const std::string& named) {
    if (named.empty() || named == "door") return ExitStatusStyle::door;
    if (named == "zero") return ExitStatusStyle::zero;
    return std::nullopt;
}

int run_door(int argc, char** argv) {
    if (std::optional<std::string> answer = information_request(argc, argv)) {
        std::fwrite(answer->data(), 1, answer->size(), stdout);
        return 0;
    }
    // Until the run's steps begin, the run ends before the door opens.
    RunEnd end;
    ExitStatusStyle style = ExitStatusStyle::door;
    try {
        const CommandLine command = read_command_line(argc, argv);
        // Before any file is opened: the configuration file would take the
        // number of a descriptor the BBS did not hand over.
        const std::string line_problem = check_named_descriptor(door_run().settings.line);
        const std::optional<ExitStatusStyle> chosen =
            exit_status_style_setting(door_run().settings.exit_status);
        std::vector<StartProblem> problems;
        if (command.config_named && !command.problem.empty())
            problems.push_back(start_problem("\n" + command.problem + "\n"));
        if (chosen)
            style = *chosen;
        else
            problems.push_back(start_problem(std::string("QUILL: QUILL_EXIT_STATUS=") +
                                             door_run().settings.exit_status +
                                             ": expected door or zero\n"));
        const std::string drop_setting_problem = drop_file_settings_problem(door_run().settings);
        if (!drop_setting_problem.empty())
            problems.push_back(start_problem("QUILL: " + drop_setting_problem + "\n"));
        if (!line_problem.empty())
            problems.push_back(
                start_problem("QUILL: " + line_problem + "\nCannot Open Communications Port!\r\n"));
        door_run().options = command.options;
        door_run().draft.TOTAL_DUE = command.options.forced_amount;
        end = run_steps(command, std::move(problems));
    } catch (const LeavingDoor& leaving) {
        end = leaving.end;
    }
    // Every end of a run closes in end_run, to an outcome; here, and only
    // here, it becomes the status the BBS reads.
    return exit_status_of(end_run(end, style), style);
}

}  // namespace quill
