#include "door/door_opening.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/door_run.h"
#include "door/dos_shell.h"
#include "door/drop_file_session.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "door/watch_server.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "dropfile/drop_file_search.h"
#include "host/console/console_stream.h"
#include "host/console/local_keyboard.h"
#include "host/console/sysop_terminal.h"
#include "host/line/caller_line.h"
#include "host/os/clock.h"
#include "host/os/dos_path.h"
#include "host/os/idle.h"
#include "host/os/signals.h"
#include "host/os/tick_wait.h"
#include "model/door_session.h"
#include "model/run_options.h"
#include "pc/pc_machine.h"

namespace quill {

namespace {

// About 30 seconds of clock ticks for the sysop to answer the local-mode question.
constexpr int LOCAL_QUESTION_TICKS = 540;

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
    [[noreturn]] void give_up(const char* what) {
        if (sysop_terminal_active()) {
            stop_sysop_terminal();
            console_print("%s", transcript_.c_str());
        }
        refuse_start(std::string("not started: no drop file, and ") + what);
    }

private:
    std::string transcript_;
};

void tell_sysop(const DropFileNotes& notes) {
    for (const std::string& m : notes.messages)
        sysop_note("QUILL: %s\n", m.c_str());
}

// The drop file the run reads, applied to the session with what the sysop
// gives over it: true when there was one. One that is there but refused
// ends the run: no draft is taken on a file the BBS wrote wrong.
bool read_drop_files_into_session() {
    const DropFileReading reading = read_and_apply_drop_file(
        door_run().session, door_run().settings, door_run().options.node, clock().wall_time());
    tell_sysop(reading.notes);
    // The question that follows spells the path the DOS way; the sysop is
    // told where the door looked under its Linux name.
    if (reading.kind == DropFileKind::none && !reading.refused)
        sysop_note(
            "QUILL: no drop file: neither %s nor another the door reads is there\n",
            resolve_dos_path(join_dos_path(door_run().session.bbs_directory.view(), "DOOR.SYS"))
                .c_str());
    if (reading.refused) {
        sysop_note("QUILL: %s is refused; no draft is taken. Ending.\n", reading.path.c_str());
        refuse_start("not started: the drop file " + reading.path + " is refused");
    }
    return reading.kind != DropFileKind::none;
}

// Asks whether to open in local mode; returns only for a yes. Without a
// sysop keyboard nobody may answer, so the run ends at once instead of
// waiting for a key that cannot come.
void ask_local_mode() {
    QuestionConsole console;
    console.say("\n\nCould Not Read " + std::string(door_run().session.bbs_directory.c_str()) +
                "\\DOOR.SYS\n");
    LocalKeyboard* keyboard = local_keyboard();
    if (keyboard == nullptr) {
        // Only the sysop may answer, and standard input is the sysop's only
        // when the sysop says so: whoever is there may be the caller.
        sysop_note(
            "QUILL: no drop file, and no sysop terminal to ask whether to open in local mode "
            "(start the door with /L for a local run, or set QUILL_CONSOLE=stdio with the "
            "caller on another line). Ending.\n");
        console.give_up("no sysop terminal to ask whether to open in local mode");
    }
    console.say("Open door in local mode? ");
    // Asleep until the sysop types or the time is up.
    const int64_t due_ms = clock().monotonic_ms() + int64_t{LOCAL_QUESTION_TICKS} * 10000 / 182;
    for (;;) {
        if (keyboard->key_waiting()) {
            uint16_t key = keyboard->read_key();
            char shown = key >= 0x20 && key < 0x100 ? static_cast<char>(key) : ' ';
            console.say(std::string(1, shown) + "\n\n");
            if (key == 'Y' || key == 'y') return;
            console.give_up("the sysop did not open it in local mode");
        }
        const int64_t left_ms = due_ms - clock().monotonic_ms();
        if (left_ms <= 0) break;
        idle_wait(static_cast<int>(left_ms));
    }
    console.say("Keyboard timeout, exiting.\n\n");
    console.give_up("no answer to whether to open in local mode");
}

// Whether the caller is on a line of its own rather than standard input and
// output: QUILL_LINE names one, or the drop file handed over a socket.
bool caller_elsewhere(const DoorSession& s) {
    return !caller_line_on_stdio() || (s.line_socket >= 0 && is_open_socket(s.line_socket));
}

// Standard input and output are the sysop's only when the sysop says so: a
// local run the sysop asked for, or QUILL_CONSOLE=stdio with the caller on
// another line. A terminal a BBS relays to its caller looks the same.
StdioOwner owner_of_stdio(const DoorSession& s, bool local_by_sysop) {
    if (local_by_sysop) return StdioOwner::SYSOP;
    if (s.local_mode || !caller_elsewhere(s)) return StdioOwner::CALLER;
    return owner_with_caller_elsewhere();
}

}  // namespace

int read_drop_file() {
    DropFileNotes notes;
    const int result = read_drop_file(notes);
    tell_sysop(notes);
    return result;
}

int read_drop_file(DropFileNotes& notes) {
    const std::optional<DoorSys> record =
        read_door_sys(door_run().session.bbs_directory.view(), notes);
    if (!record) return 1;
    apply_drop_file_record(drop_file_record_of(*record), door_run().session);
    return 0;
}

void load_local_defaults() {
    load_local_defaults_into(door_run().session);
}

void open_door_port() {
    if (door_run().session.local_mode ||
        open_comm_port(port_settings_of(door_run().session, door_run().settings)))
        return;
    console_print("Cannot Open Communications Port!\r\n");
    leave_door(RunOutcome::start_up_failed,
               "not started: the communications port cannot be opened");
}

void open_door() {
    clear_local_screen();
    door_run().time_watch.door_start_time = watch_seconds();
    LocalTime t = clock().local_time();
    std::snprintf(door_run().sysop.entry_clock, sizeof door_run().sysop.entry_clock, "%02u:%02u",
                  static_cast<unsigned>(t.hour) % 100u, static_cast<unsigned>(t.minute) % 100u);

    bool console_stdio = false;
    std::string why;
    if (!console_setting_asks_stdio(console_stdio, &why)) {
        sysop_note("QUILL: %s\n", why.c_str());
        refuse_start("not started: a wrong QUILL_CONSOLE setting");
    }
    // Local by the command line, or by the sysop's answer when there is no
    // drop file; the run's options stay as the command line gave them.
    bool local_chosen = door_run().options.force_local;
    if (local_chosen) {
        load_local_defaults();
    } else if (!read_drop_files_into_session()) {
        // The question needs the sysop's keyboard: a terminal the sysop named.
        if (local_keyboard() == nullptr && console_stdio && !caller_line_on_stdio())
            start_sysop_terminal_on_stdio();
        ask_local_mode();
        load_local_defaults();
        local_chosen = true;
    }
    if (door_run().session.local_mode && !local_chosen && !stdin_is_terminal()) {
        // The drop file asks for a local run, but nobody can be at a keyboard
        // that is not there: end now instead of holding the node.
        sysop_note(
            "QUILL: the drop file asks for local mode, but standard input is not a terminal: "
            "nobody is at the keyboard. Ending.\n");
        refuse_start("not started: the drop file asks for local mode with nobody at a keyboard");
    }
    door_run().local_by_sysop = local_chosen;
    const StdioOwner owner = owner_of_stdio(door_run().session, local_chosen);
    if (console_stdio && owner == StdioOwner::CALLER && !door_run().session.local_mode)
        sysop_note(
            "QUILL: QUILL_CONSOLE=stdio is not taken: the caller is on standard input and "
            "output\n");
    set_stdio_owner(owner);
    // A drop file's local mode shows the local console to whoever is there,
    // without the sysop's powers (sysop_console.cpp).
    const bool terminal_here = owner == StdioOwner::SYSOP || door_run().session.local_mode;
    // A sysop keyboard that is already there (the question's) stays.
    if (local_keyboard() == nullptr && terminal_here && !start_sysop_terminal_on_stdio() &&
        owner == StdioOwner::SYSOP && !local_chosen) {
        // QUILL_CONSOLE=stdio on descriptors that are no terminal, or a
        // terminal that cannot be drawn: the sysop is not there, so the
        // notes go where they would without it.
        set_stdio_owner(StdioOwner::NOBODY);
        sysop_note(stdin_is_terminal()
                       ? "QUILL: QUILL_CONSOLE=stdio is not taken: the sysop's terminal cannot be "
                         "drawn\n"
                       : "QUILL: QUILL_CONSOLE=stdio is not taken: standard input and output are "
                         "not a terminal\n");
    }

    save_dos_colour();
    ignore_break_keys();
    if (door_run().session.local_mode) {
        // No line to lose, but a hang-up or termination signal must still end
        // the run through the door's own way out, terminal restored.
        install_signal_handling();
    } else {
        install_serial_hardware(port_settings_of(door_run().session, door_run().settings));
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
    // The minutes count from the door's start, but only the drop file says
    // how many there are.
    arm_time_limit();
    // A caller on a line with no sysop terminal here: the console is served
    // to `quill --watch` instead (after the line, so the caller's output is
    // always flushed before a watcher's).
    if (!door_run().session.local_mode && !sysop_terminal_active()) start_watch_server();
}

}  // namespace quill
