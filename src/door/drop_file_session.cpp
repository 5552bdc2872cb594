#include "door/drop_file_session.h"

#include <string>
#include <string_view>

#include "model/door_session.h"

namespace quill {

namespace {

// A field the file gave replaces the session's; one it did not leaves it.
template <typename Field, typename T>
void take(Field& field, const std::optional<T>& value) {
    if (value) field = *value;
}

// The local defaults without those that would show up as the caller's own
// data: the start of every file but DOOR.SYS, which says all of them.
void caller_defaults(DoorSession& s) {
    load_local_defaults_into(s);
    s.city.clear();
    s.home_phone.clear();
    s.data_phone.clear();
    s.password.clear();
    s.last_call_date.clear();
    s.expiration_date.clear();
    s.birth_date.clear();
    s.birth_date_full = CalendarDate{};
    s.times_on = 0;
    s.local_mode = false;
    s.com_port = 0;
    s.line_socket = -1;
}

// Levels past the BBS's 16-bit field read as negative there: the highest.
int16_t level_of(int16_t level) {
    return level < 0 ? int16_t{32767} : level;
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
    s.birth_date_full = CalendarDate{};
    s.sysop_name = "SYSOP";
    s.record_locking = true;
    s.default_colour = 15;
}

void apply_door_sys(const DoorSys& r, DoorSession& s) {
    s.caller_name.clear();
    s.city.clear();
    s.password.clear();
    if (r.local_mode) {
        s.local_mode = *r.local_mode;
        s.com_port = r.com_port;
    }
    take(s.connect_speed, r.connect_speed);
    take(s.node, r.node);
    if (r.port_speed_is_connect_speed)
        s.port_speed = s.connect_speed;
    else if (r.port_speed)
        s.port_speed = *r.port_speed;
    take(s.page_bell, r.page_bell);
    take(s.caller_name, r.caller_name);
    split_caller_name(s);
    take(s.city, r.city);
    take(s.home_phone, r.home_phone);
    take(s.data_phone, r.data_phone);
    take(s.password, r.password);
    take(s.security_level, r.security_level);
    take(s.times_on, r.times_on);
    take(s.last_call_date, r.last_call_date);
    take(s.entry_minutes, r.entry_minutes);
    if (r.graphics) {
        s.ansi_enabled = *r.graphics == "GR" || *r.graphics == "RIP";
        s.rip_enabled = *r.graphics == "RIP";
    }
    take(s.page_length, r.page_length);
    take(s.expiration_date, r.expiration_date);
    take(s.user_record_number, r.user_record_number);
    take(s.uploads, r.uploads);
    take(s.downloads, r.downloads);
    if (r.birth_date) {
        s.birth_date = *r.birth_date;
        s.birth_date_full = r.birth_date_full;
    }
    take(s.sysop_name, r.sysop_name);
    if (r.record_locking) s.record_locking = true;
    take(s.default_colour, r.default_colour);
}

void apply_door32_sys(const Door32Sys& r, DoorSession& s) {
    caller_defaults(s);
    // Comm type 0 is the caller on standard input and output; whatever
    // handle line 2 names is never used then.
    if (r.comm_type == DOOR32_TELNET && r.handle >= 0 && r.handle <= 1'000'000)
        s.line_socket = static_cast<int>(r.handle);
    s.connect_speed = r.baud;
    if (r.baud > 0) s.port_speed = r.baud;
    s.user_record_number = r.user_record;
    s.caller_name = r.real_name;
    split_caller_name(s);
    s.security_level = level_of(r.security_level);
    s.entry_minutes = r.minutes_left;
    s.ansi_enabled = r.emulation != 0;
    s.rip_enabled = r.emulation == 3;
    s.node = r.node;
}

void apply_bbsdev_drp(const BbsDevDrp& r, DoorSession& s) {
    caller_defaults(s);
    s.local_mode = r.line == BbsDevLine::local;
    if (r.line == BbsDevLine::socket) s.line_socket = r.socket;
    s.line_encoding = r.encoding == BbsDevEncoding::utf8 ? LINE_ENCODING_UTF8 : LINE_ENCODING_CP437;
    s.caller_name = r.alias;
    split_caller_name(s);
    s.user_record_number = r.user_number.value_or(0);
    s.screen_columns = r.columns;
    s.screen_rows = r.rows;
    if (r.rows > 0) s.page_length = r.rows;
    s.ansi_enabled = r.ansi || r.rip;
    s.rip_enabled = r.rip;
    // No forced logoff: as long as the door's minutes go.
    s.entry_minutes = r.minutes_left.value_or(int16_t{32767});
    if (!r.sysop_name.empty()) s.sysop_name = r.sysop_name;
    s.security_level = level_of(r.access_level);
    s.node = r.node;
}

void apply_dorinfo(const DorInfo& r, DoorSession& s) {
    caller_defaults(s);
    if (r.local_mode) {
        s.local_mode = *r.local_mode;
        s.com_port = r.com_port;
    }
    if (r.baud) {
        s.connect_speed = *r.baud;
        if (*r.baud > 0) s.port_speed = *r.baud;
    }
    s.caller_name = trimmed(r.first_name + " " + r.last_name);
    split_caller_name(s);
    s.city = r.city;
    if (r.graphics) {
        s.ansi_enabled = *r.graphics != 0;
        s.rip_enabled = *r.graphics == 3;
    }
    if (r.security_level) s.security_level = *r.security_level;
    take(s.entry_minutes, r.minutes_left);
    if (!r.sysop_first.empty()) s.sysop_name = first_word(r.sysop_first);
}

void apply_chain_txt(const ChainTxt& r, DoorSession& s) {
    caller_defaults(s);
    take(s.user_record_number, r.user_number);
    s.caller_name = r.real_name.empty() ? r.handle : r.real_name;
    split_caller_name(s);
    take(s.screen_columns, r.columns);
    take(s.screen_rows, r.rows);
    if (r.rows && *r.rows > 0) s.page_length = *r.rows;
    take(s.security_level, r.security_level);
    if (r.ansi) s.ansi_enabled = *r.ansi;
    s.rip_enabled = false;
    if (r.remote) s.local_mode = !*r.remote;
    if (r.seconds_left) s.entry_minutes = saturate_to<int16_t>(*r.seconds_left / 60);
}

bool apply_drop_file(const DropFileReading& reading, DoorSession& session) {
    if (const auto* r = std::get_if<DoorSys>(&reading.record)) {
        apply_door_sys(*r, session);
    } else if (const auto* r32 = std::get_if<Door32Sys>(&reading.record)) {
        apply_door32_sys(*r32, session);
    } else if (const auto* dev = std::get_if<BbsDevDrp>(&reading.record)) {
        apply_bbsdev_drp(*dev, session);
    } else if (const auto* info = std::get_if<DorInfo>(&reading.record)) {
        apply_dorinfo(*info, session);
    } else if (const auto* chain = std::get_if<ChainTxt>(&reading.record)) {
        apply_chain_txt(*chain, session);
    } else {
        return false;
    }
    return true;
}

void apply_sysop_settings(const DropFileSearch& search, DropFileReading& reading,
                          DoorSession& session) {
    if (search.node > 0) {
        if (session.node <= 0)
            session.node = search.node;
        else if (session.node != search.node)
            reading.notes.add(reading.name, 0,
                              "gives node " + std::to_string(session.node) +
                                  ", but the door was given node " + std::to_string(search.node) +
                                  " (--node or QUILL_NODE): is it another node's file? The "
                                  "file's node is used");
    }
    if (search.minutes > 0) {
        reading.file_minutes = session.entry_minutes;
        reading.minutes_replaced = true;
        session.entry_minutes = search.minutes;
        return;
    }
    if (session.entry_minutes <= 0)
        reading.notes.add(reading.name, minutes_line(reading.kind),
                          "the caller's time is " + std::to_string(session.entry_minutes) +
                              " minutes: every caller would be told \"Your Time Has Expired!\" "
                              "at once (QUILL_MINUTES=N gives the callers N minutes)");
}

DropFileReading read_and_apply_drop_file(DoorSession& session, const RunSettings& settings,
                                         int16_t command_line_node, int64_t now_unix_seconds) {
    const DropFileSearch search =
        drop_file_search_from_environment(settings, now_unix_seconds, command_line_node);
    DropFileReading reading = read_drop_files(session, search);
    if (apply_drop_file(reading, session)) apply_sysop_settings(search, reading, session);
    return reading;
}

}  // namespace quill
