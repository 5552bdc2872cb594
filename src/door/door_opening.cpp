#include "door/door_opening.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "door/door32_file.h"
#include "door/door_run.h"
#include "door/dos_shell.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "door/watch_server.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "host/clock.h"
#include "host/console_stream.h"
#include "host/dos_path.h"
#include "host/idle.h"
#include "host/local_keyboard.h"
#include "host/process_exit.h"
#include "host/signals.h"
#include "host/sysop_terminal.h"
#include "host/tick_wait.h"
#include "model/door_session.h"
#include "model/run_options.h"
#include "pc/pc_machine.h"

namespace quill {

namespace {

// About 30 seconds of clock ticks for the sysop to answer the local-mode question.
constexpr int LOCAL_QUESTION_TICKS = 540;

// Longest word or line kept from the drop file; longer ones are cut (and the
// rest of the word or line is still consumed, so the next read stays in step).
constexpr std::size_t DROP_VALUE_MAX = 127;

// DOOR.SYS as one stream of words, numbers and lines. Each read names the
// line of the file it stands for, so that what is wrong can be told to the
// sysop by line.
class DropFileReader {
public:
    DropFileReader(DosTextReader& file, DropFileNotes& notes) : file_(file), notes_(notes) {}

    // Skips blanks and line ends, then takes the next blank-delimited word.
    // False at the end of the file.
    bool word(int line, std::string& out) {
        out.clear();
        int ch = file_.get();
        while (ch != EOF && std::isspace(ch))
            ch = file_.get();
        if (ch == EOF) return ended(line);
        while (ch != EOF && !std::isspace(ch)) {
            if (out.size() < DROP_VALUE_MAX) out.push_back(static_cast<char>(ch));
            ch = file_.get();
        }
        if (ch != EOF) file_.unget(ch);
        mid_line_ = true;
        return true;
    }

    // A word read as a decimal number: true with the value when the word
    // begins with one. ok is false at the end of the file.
    bool number(int line, const char* what, long long& value, bool& ok) {
        std::string w;
        ok = word(line, w);
        if (!ok) return false;
        if (leading_number(w.c_str(), value)) return true;
        notes_.add("DOOR.SYS", line,
                   std::string("expected ") + what + " (a number), got \"" + printable(w) + "\"");
        return false;
    }

    // The rest of the current line without its line end; after word reads,
    // the rest of their line is dropped first. False at the end of the file.
    bool line(int line, std::string& out) {
        if (mid_line_) {
            int ch = file_.get();
            while (ch != EOF && ch != '\n')
                ch = file_.get();
            mid_line_ = false;
        }
        out.clear();
        int ch = file_.get();
        if (ch == EOF) return ended(line);
        while (ch != EOF && ch != '\n') {
            if (out.size() < DROP_VALUE_MAX) out.push_back(static_cast<char>(ch));
            ch = file_.get();
        }
        return true;
    }

    // value kept in T; told when it had to stop at T's limits.
    template <typename T>
    T kept(int line, const char* what, long long value) {
        const T v = saturate_to<T>(value);
        if (static_cast<long long>(v) != value || errno == ERANGE)
            notes_.add("DOOR.SYS", line,
                       std::string(what) + " is out of range; taken as " + std::to_string(v));
        return v;
    }

private:
    // Lines 36 to 52 may be missing; an end before them is told once.
    bool ended(int line) {
        if (line <= REQUIRED_LINES && !told_end_) {
            notes_.add("DOOR.SYS", line,
                       "missing: the file ends before line " + std::to_string(line) + " (" +
                           std::to_string(REQUIRED_LINES) + " lines are required)");
            told_end_ = true;
        }
        return false;
    }
    static std::string printable(const std::string& w) {
        std::string out;
        for (char c : w.substr(0, 40))
            out += (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) ? c : '?';
        return out;
    }

    static constexpr int REQUIRED_LINES = 35;
    DosTextReader& file_;
    DropFileNotes& notes_;
    bool mid_line_ = false;
    bool told_end_ = false;
};

void read_lines(DropFileReader& in) {
    DoorSession& s = door_run().session;
    std::string w;
    long long n = 0;
    bool ok = true;

    // Line 1: COMn:, where COM0: is a local run with the drop file's caller.
    if (in.word(1, w)) {
        long long port = 0;
        if (w.size() <= 3 || !leading_number(w.c_str() + 3, port)) port = 0;
        if (port == 0) {
            s.local_mode = true;
            s.com_port = 0;
        } else {
            s.local_mode = false;
            s.com_port = in.kept<int16_t>(1, "the port number", port - 1);
        }
    }
    if (in.number(2, "the connect speed", n, ok))
        s.connect_speed = in.kept<int32_t>(2, "the connect speed", n);
    in.number(3, "the parity", n, ok);
    if (in.number(4, "the node number", n, ok)) s.node = in.kept<int16_t>(4, "the node number", n);
    if (in.word(5, w)) {  // DTE rate
        if (w == "N") {
            s.port_speed = s.connect_speed;
        } else if (w == "Y") {
            s.port_speed = 19200;
        } else if (leading_number(w.c_str(), n)) {
            s.port_speed = in.kept<int32_t>(5, "the DTE rate", n);
            if (s.port_speed == 0) s.port_speed = s.connect_speed;
        }
    }
    in.word(6, w);  // screen display
    in.word(7, w);  // printer
    if (in.word(8, w)) s.page_bell = w[0] == 'Y';
    in.word(9, w);  // caller alarm
    if (in.line(10, w)) s.caller_name = w;
    split_caller_name(s);
    if (in.line(11, w)) s.city = w;
    if (in.line(12, w)) s.home_phone = w;
    if (in.line(13, w)) s.data_phone = w;
    if (in.line(14, w)) s.password = w;
    if (in.number(15, "the security level", n, ok)) {
        // Past 32767 the BBS's 16-bit field reads as negative: the highest level.
        s.security_level = n < 0 || n > 32767 ? int16_t{32767} : static_cast<int16_t>(n);
    }
    if (in.number(16, "the times on", n, ok)) s.times_on = in.kept<int32_t>(16, "the times on", n);
    if (in.line(17, w)) s.last_call_date = w;
    in.word(18, w);  // seconds
    if (in.number(19, "the minutes left", n, ok))
        s.entry_minutes = in.kept<int16_t>(19, "the minutes left", n);
    if (in.word(20, w)) {  // graphics
        s.ansi_enabled = w == "GR" || w == "RIP";
        s.rip_enabled = w == "RIP";
    }
    if (in.number(21, "the page length", n, ok))
        s.page_length = in.kept<int16_t>(21, "the page length", n);
    in.word(22, w);  // expert mode
    in.line(23, w);  // conferences
    in.word(24, w);  // conference exited
    if (in.line(25, w)) s.expiration_date = w;
    if (in.number(26, "the user record number", n, ok))
        s.user_record_number = in.kept<int32_t>(26, "the user record number", n);
    in.word(27, w);  // protocol
    if (in.number(28, "the uploads", n, ok)) s.uploads = in.kept<int32_t>(28, "the uploads", n);
    if (in.number(29, "the downloads", n, ok))
        s.downloads = in.kept<int32_t>(29, "the downloads", n);
    in.number(30, "the daily download K", n, ok);
    in.number(31, "the daily download K limit", n, ok);
    if (in.line(32, w)) s.birth_date = w;  // first 8
    in.word(33, w);
    in.word(34, w);
    if (in.word(35, w)) s.sysop_name = w;  // first word

    // Lines 36 to 52 are optional: stop quietly at the first one missing.
    if (!in.line(36, w)) return;  // alias
    if (!in.line(37, w)) return;  // event time
    if (!in.line(38, w)) return;  // error-correcting connection
    if (!in.line(39, w)) return;  // ANSI in NG mode
    if (!in.line(40, w)) return;  // record locking
    if (!w.empty() && w[0] == 'Y') s.record_locking = true;
    bool is_number = in.number(41, "the default colour", n, ok);
    if (!ok) return;
    if (is_number) s.default_colour = in.kept<int16_t>(41, "the default colour", n);
    in.number(42, "the time credits", n, ok);
    if (!ok) return;
    for (int line = 43; line <= 45; ++line) {
        if (!in.line(line, w)) return;
    }
    for (int line = 46; line <= 49; ++line) {
        in.number(line, "a file count", n, ok);
        if (!ok) return;
    }
    if (!in.line(50, w)) return;  // comment
    in.number(51, "the doors opened", n, ok);
    if (!ok) return;
    in.number(52, "the messages left", n, ok);
}

// The question's texts go where the sysop reads them: the console stream,
// or, while the sysop's terminal shows the local screen, that screen (where
// DOS would have printed them too). The transcript is kept so that the
// reason for an exit can be printed again once the terminal is put back.
class QuestionConsole {
public:
    void say(const std::string& text) {
        transcript_ += text;
        if (!sysop_terminal_active()) {
            console_print("%s", text.c_str());
            return;
        }
        std::string local;
        for (char c : text) {
            if (c == '\n') local += '\r';
            local += c;
        }
        local_write_text(local.c_str());
        refresh_sysop_terminal();
    }
    [[noreturn]] void end_run() {
        if (sysop_terminal_active()) {
            stop_sysop_terminal();
            console_print("%s", transcript_.c_str());
        }
        end_process(exit_status_of(RunOutcome::start_up_failed));
    }

private:
    std::string transcript_;
};

// Asks whether to open in local mode; returns only for a yes. Without a
// sysop keyboard (the caller on standard input and output) nobody can
// answer, so the run ends at once instead of waiting for a key that cannot
// come.
void tell_sysop(const DropFileNotes& notes) {
    for (const std::string& m : notes.messages)
        sysop_note("QUILL: %s\n", m.c_str());
}

// DOOR32.SYS in place of a missing DOOR.SYS: true when it was read.
bool read_door32_file() {
    DropFileNotes notes;
    Door32Sys record;
    const bool found = read_door32_sys(door_run().session.bbs_directory.view(), record, notes);
    if (found) apply_door32_sys(record, door_run().session);
    tell_sysop(notes);
    return found;
}

void ask_local_mode() {
    QuestionConsole console;
    console.say("\n\nCould Not Read " + std::string(door_run().session.bbs_directory.c_str()) +
                "\\DOOR.SYS\n");
    console.say("Open door in local mode? ");
    LocalKeyboard* keyboard = local_keyboard();
    if (keyboard != nullptr) {
        // Asleep until the sysop types or the time is up.
        const int64_t due_ms = clock().monotonic_ms() + int64_t{LOCAL_QUESTION_TICKS} * 10000 / 182;
        for (;;) {
            if (keyboard->key_waiting()) {
                uint16_t key = keyboard->read_key();
                char shown = key >= 0x20 && key < 0x100 ? static_cast<char>(key) : ' ';
                console.say(std::string(1, shown) + "\n\n");
                if (key == 'Y' || key == 'y') return;
                console.end_run();
            }
            const int64_t left_ms = due_ms - clock().monotonic_ms();
            if (left_ms <= 0) break;
            idle_wait(static_cast<int>(left_ms));
        }
    }
    console.say("Keyboard timeout, exiting.\n\n");
    console.end_run();
}

}  // namespace

void split_caller_name(DoorSession& s) {
    // The first two blank-delimited words; each is cut to its field.
    const char* p = s.caller_name.c_str();
    auto next_word = [&p]() {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        return std::string_view(start, static_cast<std::size_t>(p - start));
    };
    s.first_name = next_word();
    s.last_name = next_word();
}

int read_drop_file() {
    DropFileNotes notes;
    const int result = read_drop_file(notes);
    tell_sysop(notes);
    return result;
}

int read_drop_file(DropFileNotes& notes) {
    const std::string path = join_dos_path(door_run().session.bbs_directory.view(), "DOOR.SYS");
    DosTextReader file = open_dos_text(path);
    if (!file.is_open()) {
        if (errno != ENOENT)
            notes.add(resolve_dos_path(path), 0,
                      std::string("cannot be read: ") + std::strerror(errno));
        return 1;
    }
    door_run().session.caller_name.clear();
    door_run().session.city.clear();
    door_run().session.password.clear();
    DropFileReader in(file, notes);
    read_lines(in);
    file.close();
    return 0;
}

void load_local_defaults() {
    load_local_defaults_into(door_run().session);
}

void load_local_defaults_into(DoorSession& s) {
    s.local_mode = true;
    s.com_port = 0;
    s.connect_speed = 38400;
    s.port_speed = 38400;
    s.node = 0;
    s.page_bell = false;
    s.caller_name = "LOCAL USER";
    s.first_name = "Local";
    s.last_name = "User";
    s.city = "ANYTOWN, USA";
    s.home_phone = "(777)777-7777";
    s.data_phone = "(888)888-8888";
    s.password = "KLONDIKE";
    s.security_level = 32767;
    s.times_on = 100;
    s.last_call_date = "01/15/61";
    s.entry_minutes = 60;
    s.ansi_enabled = true;
    s.page_length = 24;
    s.expiration_date = "12/31/99";
    s.user_record_number = 0;
    s.uploads = 0;
    s.downloads = 0;
    s.birth_date = "12/31/99";
    s.sysop_name = "SYSOP";
    s.record_locking = true;
    s.default_colour = 15;
}

void open_door_port() {
    if (door_run().session.local_mode || open_comm_port(port_settings_of(door_run().session)))
        return;
    console_print("Cannot Open Communications Port!\r\n");
    leave_door(RunOutcome::start_up_failed);
}

void open_door() {
    clear_local_screen();
    door_run().time_watch.door_start_time = clock().wall_time();
    LocalTime t = clock().local_time();
    std::snprintf(door_run().sysop.entry_clock, sizeof door_run().sysop.entry_clock, "%02u:%02u",
                  static_cast<unsigned>(t.hour) % 100u, static_cast<unsigned>(t.minute) % 100u);

    // Local by the command line, or by the sysop's answer when there is no
    // drop file; the run's options stay as the command line gave them.
    bool local_chosen = door_run().options.force_local;
    if (local_chosen) {
        load_local_defaults();
    } else if (read_drop_file() != 0 && !read_door32_file()) {
        // The question needs the sysop's keyboard, which comes with the
        // sysop's terminal when the run has one.
        if (local_keyboard() == nullptr) start_sysop_terminal(door_run().session.local_mode);
        ask_local_mode();
        load_local_defaults();
        local_chosen = true;
    }
    if (door_run().session.local_mode && !local_chosen && !isatty(STDIN_FILENO)) {
        // The drop file asks for a local run, but nobody can be at a keyboard
        // that is not there: end now instead of holding the node.
        sysop_note(
            "QUILL: the drop file asks for local mode, but standard input is not a terminal: "
            "nobody is at the keyboard. Ending.\n");
        end_process(exit_status_of(RunOutcome::start_up_failed));
    }
    door_run().local_by_sysop = local_chosen;
    // A sysop keyboard that is already there (the question's) stays.
    if (local_keyboard() == nullptr) start_sysop_terminal(door_run().session.local_mode);

    save_dos_colour();
    ignore_break_keys();
    if (door_run().session.local_mode) {
        // No line to lose, but a hang-up or termination signal must still end
        // the run through the door's own way out, terminal restored.
        install_signal_handling();
    } else {
        install_serial_hardware(port_settings_of(door_run().session));
    }
    open_door_port();
    open_local_console(door_run().session.default_colour);
    set_output_mode();
    detect_desqview();
    set_local_cursor_shape();
    if (!door_run().session.local_mode) {
        port_set_flow_control(true);
        if (door_run().session.ansi_enabled) {
            port_send_text("\x1b[2J");
        } else {
            port_send_byte(0x0C);
        }
    }
    draw_status_line(STATUS_MAIN);
    // A caller on a line with no sysop terminal here: the console is served
    // to `quill --watch` instead (after the line, so the caller's output is
    // always flushed before a watcher's).
    if (!door_run().session.local_mode && !sysop_terminal_active()) start_watch_server();
}

}  // namespace quill
