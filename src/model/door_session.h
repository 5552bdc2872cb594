// The door's one record of the BBS, the line and the caller.
#pragma once

#include <cstdint>

#include "model/calendar_date.h"
#include "model/fixed_text.h"
#include "model/port_settings.h"
#include "model/run_settings.h"

namespace quill {

struct DoorSession {
    // Configuration lines 1 to 8.
    FixedText<99> bbs_directory;
    FixedText<97> bbs_name;
    int16_t com_irq = 0;
    uint16_t com_base_address = 0;
    int com_interface = IFACE_STANDARD;
    uint16_t digiboard_address = 0;
    uint16_t digiboard_io_port = 0;
    uint16_t digiboard_channel = 0;

    // The drop file, or the local defaults.
    bool local_mode = false;
    int16_t com_port = 0;  // 0 = COM1
    int32_t connect_speed = 14400;
    int32_t port_speed = 38400;
    int16_t node = 0;
    bool page_bell = false;
    FixedText<32> caller_name;
    FixedText<29> first_name;
    FixedText<29> last_name;
    FixedText<30> city;
    FixedText<19> home_phone;
    FixedText<19> data_phone;
    FixedText<20> password;
    int16_t security_level = 0;
    int32_t times_on = 0;
    FixedText<11> last_call_date;
    int16_t entry_minutes = 0;
    bool ansi_enabled = false;
    bool rip_enabled = false;
    int16_t page_length = 0;
    FixedText<11> expiration_date;
    int32_t user_record_number = 0;
    int32_t uploads = 0;
    int32_t downloads = 0;
    FixedText<8> birth_date;       // MM/DD/YY
    CalendarDate birth_date_full;  // the whole date, when the drop file gave a four-digit year
    FixedText<49> sysop_name;
    bool record_locking = false;
    int16_t default_colour = 14;

    // DOOR32.SYS comm type 2 (or a BBSDEV.DRP socket): the caller's socket
    // handle, or -1.
    int line_socket = -1;
    // The encoding the drop file asks for on the caller's line.
    int line_encoding = LINE_ENCODING_UNSAID;

    // The caller's screen as the drop file or the line reports it; 0 when
    // nothing said (the door then takes 80 x 25).
    int16_t screen_columns = 0;
    int16_t screen_rows = 0;
};

// The port's part of the session and of the run's settings, as the drivers
// and the PC models take it.
inline PortSettings port_settings_of(const DoorSession& s, const RunSettings& env) {
    return PortSettings{s.com_interface,
                        s.com_port,
                        s.com_base_address,
                        s.com_irq,
                        s.digiboard_address,
                        s.digiboard_io_port,
                        s.digiboard_channel,
                        s.port_speed,
                        s.line_socket,
                        s.ansi_enabled,
                        s.line_encoding,
                        s.rip_enabled,
                        env.line,
                        env.telnet,
                        env.terminal};
}

}  // namespace quill
