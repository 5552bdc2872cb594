#include "door/door_opening.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// DOOR.SYS as one stream of words, numbers and lines.
class DropFileReader {
public:
    explicit DropFileReader(DosTextReader& file) : file_(file) {}

    // Skips blanks and line ends, then takes the next blank-delimited word.
    // False at the end of the file.
    bool word(std::string& out) {
        out.clear();
        int ch = file_.get();
        while (ch != EOF && std::isspace(ch))
            ch = file_.get();
        if (ch == EOF) return false;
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
    bool number(long long& value, bool& ok) {
        std::string w;
        ok = word(w);
        if (!ok) return false;
        return parse_number(w.c_str(), value);
    }

    // The rest of the current line without its line end; after word reads,
    // the rest of their line is dropped first. False at the end of the file.
    bool line(std::string& out) {
        if (mid_line_) {
            int ch = file_.get();
            while (ch != EOF && ch != '\n')
                ch = file_.get();
            mid_line_ = false;
        }
        out.clear();
        int ch = file_.get();
        if (ch == EOF) return false;
        while (ch != EOF && ch != '\n') {
            if (out.size() < DROP_VALUE_MAX) out.push_back(static_cast<char>(ch));
            ch = file_.get();
        }
        return true;
    }

    static bool parse_number(const char* text, long long& value) {
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(text, &end, 10);
        if (end == text) return false;
        value = v;
        return true;
    }

private:
    DosTextReader& file_;
    bool mid_line_ = false;
};

// A decimal number kept in 16 or 32 bits, as the BBS's own fields are:
// larger values wrap.
int16_t as_16_bit(long long v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}
int32_t as_32_bit(long long v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void split_caller_name() {
    // The first two blank-delimited words; each is cut to its field.
    const char* p = g_session.caller_name.c_str();
    auto next_word = [&p]() {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p != '\0' && *p != ' ')
            ++p;
        return std::string_view(start, static_cast<std::size_t>(p - start));
    };
    g_session.first_name = next_word();
    g_session.last_name = next_word();
}

void read_lines(DropFileReader& in) {
    std::string w;
    long long n = 0;
    bool ok = true;

    // Line 1: COMn:, where COM0: is a local run with the drop file's caller.
    if (in.word(w)) {
        long long port = 0;
        if (w.size() <= 3 || !DropFileReader::parse_number(w.c_str() + 3, port)) port = 0;
        if (port == 0) {
            g_session.local_mode = true;
            g_session.com_port = 0;
        } else {
            g_session.local_mode = false;
            g_session.com_port = as_16_bit(port - 1);
        }
    }
    if (in.number(n, ok)) g_session.connect_speed = as_32_bit(n);  // 2
    in.number(n, ok);                                              // 3 parity
    if (in.number(n, ok)) g_session.node = as_16_bit(n);           // 4
    if (in.word(w)) {                                              // 5 DTE rate
        if (w == "N") {
            g_session.port_speed = g_session.connect_speed;
        } else if (w == "Y") {
            g_session.port_speed = 19200;
        } else if (DropFileReader::parse_number(w.c_str(), n)) {
            g_session.port_speed = as_32_bit(n);
            if (g_session.port_speed == 0) g_session.port_speed = g_session.connect_speed;
        }
    }
    in.word(w);                                         // 6 screen display
    in.word(w);                                         // 7 printer
    if (in.word(w)) g_session.page_bell = w[0] == 'Y';  // 8
    in.word(w);                                         // 9 caller alarm
    if (in.line(w)) g_session.caller_name = w;          // 10
    split_caller_name();
    if (in.line(w)) g_session.city = w;        // 11
    if (in.line(w)) g_session.home_phone = w;  // 12
    if (in.line(w)) g_session.data_phone = w;  // 13
    if (in.line(w)) g_session.password = w;    // 14
    if (in.number(n, ok)) {                    // 15
        g_session.security_level = as_16_bit(n);
        if (g_session.security_level < 0) g_session.security_level = 32767;
    }
    if (in.number(n, ok)) g_session.times_on = as_32_bit(n);       // 16
    if (in.line(w)) g_session.last_call_date = w;                  // 17
    in.word(w);                                                    // 18 seconds
    if (in.number(n, ok)) g_session.entry_minutes = as_16_bit(n);  // 19
    if (in.word(w)) {                                              // 20 graphics
        g_session.ansi_enabled = w == "GR" || w == "RIP";
        g_session.rip_enabled = w == "RIP";
    }
    if (in.number(n, ok)) g_session.page_length = as_16_bit(n);         // 21
    in.word(w);                                                         // 22 expert mode
    in.line(w);                                                         // 23 conferences
    in.word(w);                                                         // 24 conference exited
    if (in.line(w)) g_session.expiration_date = w;                      // 25
    if (in.number(n, ok)) g_session.user_record_number = as_32_bit(n);  // 26
    in.word(w);                                                         // 27 protocol
    if (in.number(n, ok)) g_session.uploads = as_32_bit(n);             // 28
    if (in.number(n, ok)) g_session.downloads = as_32_bit(n);           // 29
    in.number(n, ok);                                                   // 30
    in.number(n, ok);                                                   // 31
    if (in.line(w)) g_session.birth_date = w;                           // 32, first 8
    in.word(w);                                                         // 33
    in.word(w);                                                         // 34
    if (in.word(w)) g_session.sysop_name = w;                           // 35, first word

    // Lines 36 to 52 are optional: stop quietly at the first one missing.
    if (!in.line(w)) return;  // 36 alias
    if (!in.line(w)) return;  // 37 event time
    if (!in.line(w)) return;  // 38 error-correcting connection
    if (!in.line(w)) return;  // 39 ANSI in NG mode
    if (!in.line(w)) return;  // 40 record locking
    if (!w.empty() && w[0] == 'Y') g_session.record_locking = true;
    bool is_number = in.number(n, ok);  // 41 default colour
    if (!ok) return;
    if (is_number) g_session.default_colour = as_16_bit(n);
    in.number(n, ok);  // 42 time credits
    if (!ok) return;
    for (int line = 43; line <= 45; ++line) {
        if (!in.line(w)) return;
    }
    for (int line = 46; line <= 49; ++line) {
        in.number(n, ok);
        if (!ok) return;
    }
    if (!in.line(w)) return;  // 50 comment
    in.number(n, ok);         // 51 doors opened
    if (!ok) return;
    in.number(n, ok);  // 52 messages left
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
        end_process(1);
    }

private:
    std::string transcript_;
};

// Asks whether to open in local mode; returns only for a yes. Without a
// sysop keyboard (the caller on standard input and output) nobody can
// answer, so the run ends at once instead of waiting for a key that cannot
// come.
void ask_local_mode() {
    QuestionConsole console;
    console.say("\n\nCould Not Read " + std::string(g_session.bbs_directory.c_str()) +
                "\\DOOR.SYS\n");
    console.say("Open door in local mode? ");
    LocalKeyboard* keyboard = local_keyboard();
    if (keyboard != nullptr) {
        for (int tick = 0; tick < LOCAL_QUESTION_TICKS; ++tick) {
            if (keyboard->key_waiting()) {
                uint16_t key = keyboard->read_key();
                char shown = key >= 0x20 && key < 0x100 ? static_cast<char>(key) : ' ';
                console.say(std::string(1, shown) + "\n\n");
                if (key == 'Y' || key == 'y') return;
                console.end_run();
            }
            wait_ticks(1);
        }
    }
    console.say("Keyboard timeout, exiting.\n\n");
    console.end_run();
}

}  // namespace

int read_drop_file() {
    DosTextReader file = open_dos_text(join_dos_path(g_session.bbs_directory.view(), "DOOR.SYS"));
    if (!file.is_open()) return 1;
    g_session.caller_name.clear();
    g_session.city.clear();
    g_session.password.clear();
    DropFileReader in(file);
    read_lines(in);
    file.close();
    return 0;
}

void load_local_defaults() {
    g_session.local_mode = true;
    g_session.com_port = 0;
    g_session.connect_speed = 38400;
    g_session.port_speed = 38400;
    g_session.node = 0;
    g_session.page_bell = false;
    g_session.caller_name = "LOCAL USER";
    g_session.first_name = "Local";
    g_session.last_name = "User";
    g_session.city = "ANYTOWN, USA";
    g_session.home_phone = "(777)777-7777";
    g_session.data_phone = "(888)888-8888";
    g_session.password = "KLONDIKE";
    g_session.security_level = 32767;
    g_session.times_on = 100;
    g_session.last_call_date = "01/15/61";
    g_session.entry_minutes = 60;
    g_session.ansi_enabled = true;
    g_session.page_length = 24;
    g_session.expiration_date = "12/31/99";
    g_session.user_record_number = 0;
    g_session.uploads = 0;
    g_session.downloads = 0;
    g_session.birth_date = "12/31/99";
    g_session.sysop_name = "SYSOP";
    g_session.record_locking = true;
    g_session.default_colour = 15;
}

void open_door_port() {
    if (g_session.local_mode || open_comm_port(port_settings_of(g_session))) return;
    console_print("Cannot Open Communications Port!\r\n");
    leave_door(1);
}

void open_door() {
    clear_local_screen();
    door_run().time_watch.door_start_time = clock().wall_time();
    LocalTime t = clock().local_time();
    std::snprintf(door_run().sysop.entry_clock, sizeof door_run().sysop.entry_clock, "%02u:%02u",
                  static_cast<unsigned>(t.hour) % 100u, static_cast<unsigned>(t.minute) % 100u);

    if (g_run_options.force_local) {
        load_local_defaults();
    } else if (read_drop_file() != 0) {
        // The question needs the sysop's keyboard, which comes with the
        // sysop's terminal when the run has one.
        if (local_keyboard() == nullptr) start_sysop_terminal(g_session.local_mode);
        ask_local_mode();
        load_local_defaults();
        g_run_options.force_local = true;
    }
    // A sysop keyboard that is already there (the question's) stays.
    if (local_keyboard() == nullptr) start_sysop_terminal(g_session.local_mode);

    save_dos_colour();
    ignore_break_keys();
    if (g_session.local_mode) {
        // No line to lose, but a hang-up or termination signal must still end
        // the run through the door's own way out, terminal restored.
        install_signal_handling();
    } else {
        install_serial_hardware(port_settings_of(g_session));
    }
    open_door_port();
    open_local_console(g_session.default_colour);
    set_output_mode();
    detect_desqview();
    set_local_cursor_shape();
    if (!g_session.local_mode) {
        port_set_flow_control(true);
        if (g_session.ansi_enabled) {
            port_send_text("\x1b[2J");
        } else {
            port_send_byte(0x0C);
        }
    }
    draw_status_line(STATUS_MAIN);
    // A caller on a line with no sysop terminal here: the console is served
    // to `quill --watch` instead (after the line, so the caller's output is
    // always flushed before a watcher's).
    if (!g_session.local_mode && !sysop_terminal_active()) start_watch_server();
}

}  // namespace quill
