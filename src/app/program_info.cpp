/*
 * Answers the two requests that need no run of the door, the help and the version, and tells them
 * apart from an ordinary start. run_door calls information_request first, before
 * read_command_line: a returned string goes to standard output as it is and the process returns 0,
 * while an empty result lets the run go on. So neither request opens the configuration file,
 * deletes an earlier marker or writes a run's end line. The functions share no state; both texts
 * are string literals joined at compile time, with the version and the documentation directory
 * coming in as macros.
 */
#include "app/program_info.h"

#include <string_view>

// The build passes these; a file compiled outside it still says something true.
#ifndef QUILL_VERSION
#define QUILL_VERSION "unknown"
#endif
#ifndef QUILL_DOC_DIR
// Must be a quoted string literal, because help_text joins it to its neighbours by placing them
// side by side; a bare path or a variable would not compile there. It takes no slash at the end,
// since the literal after it begins with one: this default gives /usr/share/doc/quill/SYSOP.md.
#define QUILL_DOC_DIR "/usr/share/doc/quill"
#endif

namespace quill {

// The preprocessor puts QUILL_VERSION between two literals and the compiler makes them one, so the
// macro has to be a quoted string. With the fallback above the result is "quill unknown" and a
// newline. That newline belongs to the text because run_door's fwrite adds none.
std::string version_text() {
    return "quill " QUILL_VERSION "\n";
}

// The limits and words in this text are typed by hand, not taken from the constants the code
// tests. The range 0.00 to 9999.99 stands beside kLargestAmount, 1 to 32767 beside NODE_MAX, and
// door and zero beside exit_status_style_setting. Whoever changes one of those must change the
// sentence here as well.
std::string help_text() {
    // Neighbouring literals join with nothing between them, so each printed line carries its own
    // \n and a forgotten one would run two lines together. The percent signs are single, as in
    // %NAME%, because the text is written with fwrite; used as a printf format it would need them
    // doubled.
    return "Usage: quill CONFIG.FIL [switches]\n"
           "       quill --help | -h\n"
           "       quill --version\n"
           "       quill --watch [NODE] [--bbs DIR]\n"
           "       quill --check CONFIG.FIL [switches]\n"
           "       quill --verify TABLE\n"
           "       quill --export TABLE > drafts.csv\n"
           "\n"
           "QUILL is a bulletin-board door that takes a check draft from one caller.\n"
           "The BBS writes DOOR.SYS (or DOOR32.SYS, ...) into the directory named on line 1\n"
           "of CONFIG.FIL and starts the door; a completed draft goes to a dBASE III\n"
           "member table, a log line and the marker SUCCESS.QLD.\n"
           "\n"
           "Switches (only the second character of a DOS switch counts, and unknown ones\n"
           "are ignored; an unknown --option is named and the door does not open,\n"
           "status 1 once the earlier SUCCESS.QLD is deleted):\n"
           "  /D, --dry-run        dry run: nothing is written\n"
           "  '/$12.50', --amount=12.50\n"
           "                       force the amount (0.00 to 9999.99); the caller is not\n"
           "                       asked (quote the $ in a shell: /$12.50 becomes /2.50)\n"
           "  /L, /LOCAL, --local  local mode: no drop file, no caller, the sysop at the\n"
           "                       keyboard\n"
           "  N, --node=N          the node number (1 to 32767), as BBSes append it: a\n"
           "                       bare number after the file; DORINFO<N>.DEF is read\n"
           "                       before DORINFO1.DEF, and the node names the watch\n"
           "                       socket when the drop file gives none\n"
           "Long options may come before the configuration file as well.\n"
           "\n"
           "Environment:\n"
           "  QUILL_LINE    where the caller is: stdio (the default, also when unset),\n"
           "                fd:N (an inherited descriptor; one that is not open, or a\n"
           "                file, stops the door before it opens the line), tcp:HOST:PORT\n"
           "                (a local TCP socket), or a serial device such as /dev/ttyS0;\n"
           "                unset, a DOOR32.SYS socket handle (comm type 2) is the line.\n"
           "                fd:N only when standard input and output are not the caller's\n"
           "  QUILL_CONSOLE none (the default): standard input and output are nobody's\n"
           "                when the caller is on another line; stdio: they are the\n"
           "                sysop's terminal (status line, F5 shell, chat, time keys).\n"
           "                Without it the sysop's keys are in quill --watch, or in a\n"
           "                run started with /L\n"
           "  QUILL_TELNET  1: telnet on the line, 0: not; unset: on for a DOOR32.SYS\n"
           "                socket handle only\n"
           "  QUILL_TERMINAL  cp437 (the default): the door's own bytes; utf8: UTF-8 text,\n"
           "                the cursor homed after each clear (VT terminals); auto: ask\n"
           "                an ANSI caller's terminal and pick one of the two, and its\n"
           "                screen size (telnet's window size counts too): a wider\n"
           "                screen gets each frame row placed. RIP callers: always cp437\n"
           "  BBSDEV_DRP    the BBSDEV.DRP the BBS wrote for this run; it wins over every\n"
           "                other drop file (then DOOR.SYS, DOOR32.SYS, BBSDEV.DRP,\n"
           "                DORINFO<N>.DEF, DORINFO1.DEF, CHAIN.TXT in the BBS directory)\n"
           "  QUILL_NODE    the node number, as --node=N (which wins over it)\n"
           "  QUILL_MINUTES the caller's minutes in the door (1 to 1440) instead of the\n"
           "                drop file's, for a BBS whose drop file gives no usable time\n"
           "                (DayDream writes 0 on a caller's first call of the day)\n"
           "  %NAME%        on line 1 of CONFIG.FIL is replaced by the variable NAME, so\n"
           "                %QUILL_BBSDIR% takes each node's drop-file directory from the\n"
           "                BBS; a whole line 3, 4, 6, 7 or 8 may read %NAME% as well\n"
           "  COMSPEC, SHELL  the shell the sysop's F5 starts (else /bin/sh)\n"
           "  QUILL_EXIT_STATUS  door (the default): the statuses below; zero: 0 for every\n"
           "                run the caller or the sysop ended (a completed or declined\n"
           "                draft, time, F8, a hang-up); 2 and a start-up error's 1 stay\n"
           "  QUILL_RUN_DIR the run directory where doors serve their consoles to\n"
           "                quill --watch (else $XDG_RUNTIME_DIR/quill, else /tmp/quill-UID)\n"
           "\n"
           "quill --watch lists the nodes whose doors serve their console (node, caller,\n"
           "minutes left, BBS directory); quill --watch NODE shows that node's console in\n"
           "this terminal (80 x 25 or more) and takes the sysop keys there; Ctrl-] leaves\n"
           "it. --bbs DIR keeps to the doors of that BBS directory (line 1 of CONFIG.FIL),\n"
           "which a NODE that doors of several BBSes serve needs.\n"
           "\n"
           "quill --check CONFIG.FIL, run where and as the BBS runs the door, names the\n"
           "drop file and what QUILL takes from it, and checks the member table, the log,\n"
           "the place of SUCCESS.QLD and the screen files without writing anything of the\n"
           "BBS's. What stops or falsifies a draft or sends callers back is a PROBLEM:\n"
           "line that says what to do; what a run goes on past (a screen file missing, an\n"
           "odd page length) a NOTE: line. The status is 1 with any PROBLEM, else 0.\n"
           "\n"
           "quill --verify TABLE (the member table, MEMBERS.dbf) says whether it is sound:\n"
           "its header, its record count against its length, each record's fields\n"
           "against their types; each fault a PROBLEM: line naming the record, column and\n"
           "byte. Status 0 sound, 1 not (or no dBASE III table), 2 it cannot be read.\n"
           "quill --export TABLE writes its drafts to standard output as CSV (RFC 4180,\n"
           "UTF-8, a header row, dates as YYYY-MM-DD, records marked deleted left out).\n"
           "Both read a copy under the lock the doors append under (waiting at most 10 s\n"
           "for an append), so they are safe while doors run, and write nothing.\n"
           "\n"
           "Exit statuses:\n"
           "  1    the draft was completed (SUCCESS.QLD exists), or a start-up error\n"
           "       (an earlier SUCCESS.QLD is deleted first, as soon as line 1 is read)\n"
           "  2    the draft was completed but could not be recorded (no SUCCESS.QLD),\n"
           "       or the member table or its log cannot take one (found before the\n"
           "       first question), or the start failed before the BBS directory was\n"
           "       known: no CONFIG.FIL named, CONFIG.FIL missing or unreadable, no line 1\n"
           "  0    the caller declined or left, time ran out, the sysop's F8, an\n"
           "       incomplete program section in CONFIG.FIL, an earlier SUCCESS.QLD\n"
           "       that cannot be deleted (with or without a start-up error), or a\n"
           "       caller's screen under 80 columns\n"
           "  157  carrier lost (the caller hung up)\n"
           "With QUILL_EXIT_STATUS=zero all of these but 2 and a start-up error are 0.\n"
           "SUCCESS.QLD present means the draft is in the member table, whatever the\n"
           "status. Every run's end is one line in the system log (ident quill) and on\n"
           "standard error: \"node N user U: what happened (status S)\".\n"
           "\n"
           "The sysop's guide: " QUILL_DOC_DIR
           "/SYSOP.md;\n"
           "the manual page: man quill.\n";
}

// Looks at the first argument alone. In "quill CONFIG.FIL --help" the word is therefore left to
// read_command_line, where take_long_option reports it as an unknown option and the door does not
// open.
std::optional<std::string> information_request(int argc, char** argv) {
    // The count includes the program's own name, so below 2 there is no argument to look at. The
    // null test has to come before the string_view is made, since building one from a null pointer
    // is undefined. A start without arguments goes on to run_steps, which prints the usage.
    if (argc < 2 || argv[1] == nullptr) return std::nullopt;
    // A view makes == below compare characters; on two char pointers it would compare addresses.
    // It copies nothing and is not kept after the return.
    std::string_view first = argv[1];
    // The whole word must match, case included: "--HELP" falls through and is later refused as an
    // unknown option. Without the test for -h, read_command_line would take that word as the
    // configuration file's name, as it has no double dash.
    if (first == "--help" || first == "-h") return help_text();
    if (first == "--version") return version_text();
    // Reached by a file name, by a switch such as --dry-run placed before the file, and by an
    // empty first argument.
    return std::nullopt;
}

}  // namespace quill
