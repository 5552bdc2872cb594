/*
 * Sets up the door for one fuzz input and supplies the caller, sysop and files it meets. A target
 * calls reset_door first, since it discards the line's contents, and may then open a serial caller
 * or a local sysop; both fill in the session before setting the output mode. The line, clock, idle
 * backend and keyboard are shared by all inputs of the process, as is the scratch directory, which
 * goes at normal exit.
 */
#include "fuzz_door.h"

#include "door/door_run.h"
#include "support/door_reset.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "door/door_opening.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "drivers/digiboard_driver.h"
#include "drivers/int14_fossil_driver.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "drivers/uart_driver.h"
#include "host/console/console_stream.h"
#include "host/console/local_keyboard.h"
#include "host/os/clock.h"
#include "host/os/idle.h"
#include "host/os/signals.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/run_options.h"
#include "model/site_settings.h"
#include "pc/interface_models.h"
#include "pc/pc_bus.h"
#include "pc/pc_machine.h"
#include "pc/video_bios.h"

namespace quill::fuzz {

namespace {

// Reading never uses up the key, so a loop that reads until no key is waiting would not end.
struct SpaceBar : LocalKeyboard {
    bool key_waiting() override { return true; }
    uint16_t read_key() override { return ' '; }
    uint16_t peek_key() override { return ' '; }
};

TestClock test_clock;
testing::TestIdle test_idle;  // waits move the clock; nothing sleeps
MemoryLine line;
SpaceBar space_bar;

}  // namespace

void reset_door() {
    // No main begins a run here: the first input's run is begun on first use.
    door_run();
    // Assigned in place, so references from caller_line() stay valid while queued bytes and
    // hang_up_when_drained from the last input go.
    line = MemoryLine{};
    testing::reset_door_state(test_clock, test_idle, line);
    // The sysop's messages (configuration errors and the like) go to
    // standard output, which the fuzz runner closes.
    choose_console_stream(LOCAL_RUN);
}

void open_caller(bool ansi, bool rip) {
    door_run().session.local_mode = false;
    // RIP brings ANSI with it: open_caller(false, true) turns both on.
    door_run().session.ansi_enabled = ansi || rip;
    door_run().session.rip_enabled = rip;
    door_run().session.com_port = 0;
    door_run().session.com_interface = IFACE_STANDARD;
    door_run().session.port_speed = 38400;
    line.hang_up_when_drained = true;
    // The port settings are worked out from the session, so the fields above must be set first.
    if (!install_serial_hardware(port_settings_of(door_run().session, door_run().settings)))
        abort();
    open_door_port();
    set_output_mode();
}

void open_local_sysop() {
    door_run().session.local_mode = true;
    door_run().session.ansi_enabled = true;
    set_output_mode();
    set_local_keyboard(&space_bar);
}

MemoryLine& caller_line() {
    return line;
}

const std::string& scratch_dir() {
    // Never destroyed: the exit handler that removes the directory runs after
    // the static destructors.
    static const std::string* dir = [] {
        // A writable array, because mkdtemp replaces the X's in place.
        char name[] = "/tmp/quill-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) abort();
        auto* path = new std::string(name);
        std::atexit([] { std::filesystem::remove_all(scratch_dir()); });
        return path;
    }();
    return *dir;
}

std::string scratch_file(const char* name, const uint8_t* data, std::size_t size) {
    std::string path = scratch_dir() + "/" + name;
    // Opening with "wb" empties an existing file, so a shorter input keeps no tail of an earlier
    // one.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
    std::fclose(f);
    return path;
}

}  // namespace quill::fuzz
