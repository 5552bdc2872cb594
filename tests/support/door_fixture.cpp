/*
 * Drives the door in tests with scripted input and turns its exits into status codes. SetUp resets
 * the door around the fixture's clock, idle backend and line; a test then picks a remote or local
 * session, and TearDown replaces the run. The session helpers write into the run that door_run()
 * returns, so they must follow SetUp.
 */
#include "support/door_fixture.h"

#include "app/run_end.h"
#include "door/door_opening.h"
#include "door/door_run.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "drivers/digiboard_driver.h"
#include "drivers/driver_state.h"
#include "drivers/int14_fossil_driver.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "drivers/uart_driver.h"
#include "host/os/process_exit.h"
#include "host/os/signals.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/run_options.h"
#include "model/site_settings.h"
#include "pc/interface_models.h"
#include "pc/pc_bus.h"
#include "pc/pc_machine.h"
#include "pc/video_bios.h"

namespace quill::testing {

uint16_t ScriptedKeyboard::read_key() {
    // Zero also stands for a queued key of value 0; only key_waiting tells the two apart.
    if (keys.empty()) return 0;
    uint16_t k = keys.front();
    keys.pop_front();
    return k;
}

void ScriptedKeyboard::type(const std::string& text) {
    // Unsigned, so that byte 0xE9 is queued as 0x00E9 and not sign-extended to 0xFFE9 where char
    // is signed.
    for (unsigned char c : text)
        keys.push_back(c);
}

int run_to_exit(const std::function<void()>& f) {
    try {
        // Only LeavingDoor is caught; any other exception passes through to the test.
        f();
    } catch (const LeavingDoor& leaving) {
        return exit_status_of(end_run(leaving.end));
    }
    return NO_EXIT;
}

void DoorFixture::SetUp() {
    reset_door_state(clock_, idle, line);
}

void DoorFixture::TearDown() {
    run_restore_hooks();
    // Must precede begin_door_run: the open flag is read from the ending run's driver state.
    close_port_left_open();
    // Nothing of the test's run (its PC wired to this fixture's line, its
    // clock, keyboard and idle backend) outlives the test.
    begin_door_run();
}

void DoorFixture::remote_session(bool ansi, bool rip) {
    door_run().session.local_mode = false;
    // RIP brings ANSI with it: remote_session(false, true) enables both.
    door_run().session.ansi_enabled = ansi || rip;
    door_run().session.rip_enabled = rip;
    door_run().session.com_port = 0;
    door_run().session.com_interface = IFACE_STANDARD;
    door_run().session.port_speed = 38400;
    // The session fields above come first, because the port settings are derived from them.
    open_caller_port();
    set_output_mode();
}

void DoorFixture::open_caller_port() {
    // The virtual machine's UART at the configured port, its far side the
    // memory line, opened through the real driver path.
    ASSERT_TRUE(install_serial_hardware(port_settings_of(door_run().session, door_run().settings)));
    // Not reached when the install fails: ASSERT_TRUE returns from this function, though not from
    // its caller.
    open_door_port();
}

void DoorFixture::seed_check_form_caller() {
    door_run().draft.FIRST_NAME = "JOHN";
    door_run().draft.LAST_NAME = "SMITH";
    door_run().draft.ADDRESS = "12 MAIN ST";
    door_run().draft.CITY = "SPRINGFIELD";
    door_run().draft.STATE = "IL";
    door_run().draft.ZIPCODE = "62701";
    door_run().draft.HPHONE = "312-321-4567";
    door_run().draft.ENTRY_DATE = CalendarDate{2026, 12, 22};
    door_run().site.payee_name = "QUILL PAYMENTS INC";
    door_run().site.id_requirement = 'S';
}

void DoorFixture::local_session() {
    door_run().session.local_mode = true;
    door_run().session.ansi_enabled = true;
    set_output_mode();
    attach_keyboard();
}

void DoorFixture::attach_keyboard() {
    set_local_keyboard(&keyboard);
}

}  // namespace quill::testing
