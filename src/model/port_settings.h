// What the drivers and the simulated PC are told of the caller's port when
// the door opens it: a small value taken from the session.
#pragma once

#include <cstdint>
#include <string>

namespace quill {

enum PortInterface : int {
    IFACE_STANDARD = 0,
    IFACE_DIGIBOARD = 1,
    IFACE_INT14 = 2,
    IFACE_FOSSIL = 3,
};

// The character encoding the drop file asks of the caller's line; the
// sysop's QUILL_TERMINAL still overrides it.
enum LineEncoding : int {
    LINE_ENCODING_UNSAID = 0,
    LINE_ENCODING_CP437 = 1,
    LINE_ENCODING_UTF8 = 2,
};

struct PortSettings {
    int com_interface = IFACE_STANDARD;
    int16_t com_port = 0;  // 0 = COM1
    uint16_t com_base_address = 0;
    int16_t com_irq = 0;
    uint16_t digiboard_address = 0;
    uint16_t digiboard_io_port = 0;
    uint16_t digiboard_channel = 0;
    int32_t port_speed = 38400;
    // The caller's line: a socket handed over by DOOR32.SYS (or -1), and
    // whether the caller's terminal takes escape sequences.
    int line_socket = -1;
    bool ansi = true;
    int line_encoding = LINE_ENCODING_UNSAID;
    // A RIP terminal, which draws its text with the PC's font.
    bool rip = false;
    // The sysop's QUILL_LINE, QUILL_TELNET and QUILL_TERMINAL, as the run read them.
    std::string line_setting;
    std::string telnet_setting;
    std::string terminal_setting;
};

}  // namespace quill
