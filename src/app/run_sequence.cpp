#include "app/run_sequence.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/config_file.h"
#include "app/program_info.h"
#include "door/door_opening.h"
#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/sysop_notice.h"
#include "door/terminal_output.h"
#include "door/text_utils.h"
#include "door/time_watch.h"
#include "host/clock.h"
#include "host/console_stream.h"
#include "host/process_exit.h"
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

}  // namespace

std::optional<RunOptions> parse_command_line(int argc, char** argv) {
    if (argc < 2) {
        choose_console_stream(false);
        print_usage();
        return std::nullopt;
    }
    RunOptions options;
    options.config_path = argv[1];
    for (int i = 2; i < argc; ++i) {
        const char* sw = argv[i];
        if (sw[0] == '\0') continue;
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
                break;  // anything else is ignored without a message
        }
    }
    choose_console_stream(options.force_local);
    // A forced amount must fit the member table and make sense as a draft.
    float amount = options.forced_amount;
    if (!(amount >= 0.0F && amount <= kLargestAmount)) {
        console_print("\n\nThe forced amount must be between 0.00 and %.2f.\n\n",
                      static_cast<double>(kLargestAmount));
        return std::nullopt;
    }
    return options;
}

void finish_run(RunOutcome outcome) {
    bool thanks = door_run().draft.TOTAL_DUE > 0.0F && outcome != RunOutcome::draft_not_recorded;
    show_screen_file(thanks ? "THANKS.SCR" : "GOODBYE.SCR", PAGE_YES_NO_REDISPLAY);
    clear_screen();
    leave_door_quietly(outcome);
}

void fatal_exit(RunOutcome outcome) {
    char message[64];
    std::snprintf(message, sizeof message, "Fatal error occurred.  Error code of %d returned.\r\n",
                  exit_status_of(outcome));
    put_text(message);
    press_any_key();
    leave_door(outcome);
}

namespace {

// The fixed run sequence after the command line; it never returns: each end
// is a way out with its outcome.
[[noreturn]] void run_steps() {
    ConfigFile config;
    read_door_config_lines(door_run().options.config_path.c_str(), config, door_run().session);
    open_door();
    std::optional<SiteSettings> site = read_site_settings(config);
    if (!site) fatal_exit(RunOutcome::settings_unusable);
    door_run().site = *site;

    date_string(door_run().draft.ENTRY_DATE.data(), '/');
    LocalTime today = clock().local_time();
    door_run().draft.ENTRY_DATE_FULL = CalendarDate{today.year, today.month, today.day};

    // An earlier run's marker never survives the start of a new one. One that
    // cannot be deleted would make the BBS read this run as that caller's
    // draft: no interview then.
    RecordOutcome marker = delete_success_marker(door_run().session.bbs_directory.c_str());
    if (!marker.ok) {
        tell_sysop(("Door closed: the earlier success marker " + marker.path +
                    " cannot be deleted: " + marker.reason)
                       .c_str());
        put_text("\r\n\r\nSorry, this door is not available right now.\r\n");
        leave_door(RunOutcome::marker_stuck);
    }

    prefill_draft(load_bbs_user_data(door_run().session, door_run().site), door_run().session,
                  door_run().site, door_run().draft);

    show_screen_file("WELCOME.SCR", PAGE_YES_NO_REDISPLAY);
    if (show_welcome() != 0) finish_run(RunOutcome::returned_to_bbs);

    if (take_check_draft(door_run().draft.TOTAL_DUE) != 0) {
        door_run().draft.TOTAL_DUE = 0.0F;
        finish_run(RunOutcome::returned_to_bbs);
    }

    // The log line and the marker follow only a draft that is on disk in the
    // table; otherwise the caller and the sysop hear of it.
    if (!door_run().options.dry_run && door_run().draft.TOTAL_DUE > 0.0F) {
        RecordOutcome stored = append_member_record(door_run().draft, door_run().session,
                                                    door_run().site.member_table_name.c_str());
        if (!stored.ok) {
            tell_sysop(("Draft not recorded in " + stored.path + ": " + stored.reason).c_str());
            put_text(
                "\r\n\r\nSorry, your draft could not be recorded.  Please contact the "
                "sysop.\r\n\r\n");
            press_any_key();
            finish_run(RunOutcome::draft_not_recorded);
        }
        RecordOutcome logged =
            append_log_line(door_run().draft, door_run().site.member_table_name.c_str());
        if (!logged.ok)
            tell_sysop(("Draft recorded, but no log line in " + logged.path + ": " + logged.reason)
                           .c_str());
        RecordOutcome marked =
            write_success_marker(door_run().draft, door_run().session.bbs_directory.c_str());
        if (!marked.ok)
            tell_sysop(
                ("Draft recorded, but no success marker " + marked.path + ": " + marked.reason)
                    .c_str());
    }
    finish_run(RunOutcome::draft_completed);
}

}  // namespace

int run_door(int argc, char** argv) {
    if (std::optional<std::string> answer = information_request(argc, argv)) {
        std::fwrite(answer->data(), 1, answer->size(), stdout);
        return 0;
    }
    std::optional<RunOptions> options = parse_command_line(argc, argv);
    if (!options) return exit_status_of(RunOutcome::start_up_failed);
    door_run().options = *options;
    door_run().draft.TOTAL_DUE = options->forced_amount;
    try {
        run_steps();
    } catch (const DoorExit& exit) {
        // Every way out of the run ends here, with its outcome's status.
        return exit.status;
    }
}

}  // namespace quill
