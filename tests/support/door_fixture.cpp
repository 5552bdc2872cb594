#include "support/door_fixture.h"

#include "core/draft_record.h"
#include "core/run_options.h"
#include "core/site_settings.h"
#include "door/door_session.h"
#include "door/keyboard_input.h"
#include "door/sysop_console.h"
#include "door/terminal_output.h"
#include "door/time_watch.h"
#include "drivers/digiboard_driver.h"
#include "drivers/int14_fossil_driver.h"
#include "drivers/local_console.h"
#include "drivers/port.h"
#include "drivers/uart_driver.h"
#include "platform/interface_models.h"
#include "platform/pc_bus.h"
#include "platform/pc_machine.h"
#include "platform/process_exit.h"
#include "platform/signals.h"
#include "platform/video_bios.h"

namespace quill::testing {

void TestIdle::wait(int max_ms) {
    ++waits;
    if (clock != nullptr) clock->advance_ms(max_ms > 0 ? max_ms : 1);
}

uint16_t ScriptedKeyboard::read_key() {
    if (keys.empty()) return 0;
    uint16_t k = keys.front();
    keys.pop_front();
    return k;
}

void ScriptedKeyboard::type(const std::string& text) {
    for (unsigned char c : text)
        keys.push_back(c);
}

int run_to_exit(const std::function<void()>& f) {
    try {
        f();
    } catch (const DoorExit& e) {
        return e.status;
    }
    return NO_EXIT;
}

void DoorFixture::SetUp() {
    g_session = DoorSession{};
    g_draft = DraftRecord{};
    g_site = SiteSettings{};
    g_run_options = RunOptions{};
    g_time_watch = TimeWatch{};
    g_console = LocalConsole{};
    g_input = KeyboardInputState{};
    g_sysop = SysopConsoleState{};
    reset_cell_screen();
    reset_serial_port();

    idle.clock = &clock_;
    set_clock(&clock_);
    set_idle_backend(&idle);
    set_host_line(&line);
    set_local_keyboard(nullptr);
    g_time_watch.door_start_time = static_cast<int32_t>(clock_.wall_time());
    g_time_watch.last_activity = g_time_watch.door_start_time;
    g_session.entry_minutes = 60;
    g_session.page_length = 24;
}

void DoorFixture::TearDown() {
    run_restore_hooks();
    reset_serial_port();
    set_local_keyboard(nullptr);
    set_host_line(nullptr);
    set_idle_backend(nullptr);
    set_clock(nullptr);
}

void DoorFixture::remote_session(bool ansi, bool rip) {
    g_session.local_mode = false;
    g_session.ansi_enabled = ansi || rip;
    g_session.rip_enabled = rip;
    g_session.com_port = 0;
    g_session.com_interface = IFACE_STANDARD;
    g_session.port_speed = 38400;
    open_caller_port();
    set_output_mode();
}

void DoorFixture::open_caller_port() {
    // The virtual machine's UART at the configured port, its far side the
    // memory line, opened through the real driver path.
    ASSERT_TRUE(install_serial_hardware());
    open_comm_port();
}

void DoorFixture::reset_serial_port() {
    // A test that ended inside the door may have left the port open.
    if (g_uart.is_open) uart_close();
    delete[] g_uart.ring_buffer;
    g_uart = UartPort{};
    g_port_driver = PortDriver{};
    g_digiboard = DigiBoardPort{};
    g_int14 = Int14Port{};
    set_fossil_model_extended(true);
    remove_serial_hardware();
    reset_pc_bus();
    clear_hangup_signal();
}

void DoorFixture::local_session() {
    g_session.local_mode = true;
    g_session.ansi_enabled = true;
    set_output_mode();
    attach_keyboard();
}

void DoorFixture::attach_keyboard() {
    set_local_keyboard(&keyboard);
}

}  // namespace quill::testing
