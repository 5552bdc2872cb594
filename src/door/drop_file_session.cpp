/*
 * Turns the record read from a drop file into the caller data of a door session, then lets the
 * sysop's node and minutes act on the result. One call builds the search, reads the files, applies
 * the record and, only when there was a record, applies the sysop's settings. The record goes over
 * a base of either the session as it stands or the local defaults stripped of personal data, so a
 * field the file lacks keeps its base value. Remarks for the sysop gather in the reading, which is
 * handed back to the caller.
 */
#include "door/drop_file_session.h"

#include <string>
#include <string_view>

#include "model/door_session.h"

namespace quill {

namespace {

// A field the file gave replaces the session's; one it did not leaves it.
template <typename Field, typename T>
void take(Field& field, const std::optional<T>& value) {
    // Presence decides, not content: a given 0 or empty text still overwrites the field.
    if (value) field = *value;
}

// The local defaults without those that would show up as the caller's own
// data: the start of every file but DOOR.SYS, which says all of them.
void caller_defaults(DoorSession& s) {
    // The defaults must load first, since the lines below blank part of them. What stays fills the
    // file's gaps, such as 60 minutes and a page of 24 lines.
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

}  // namespace

void split_caller_name(DoorSession& s) {
    // The first two blank-delimited words; each is cut to its field.
    const char* p = s.caller_name.c_str();
    // Holds p by reference, so each call goes on where the last one stopped. At the end of the
    // name it yields an empty view: "MADONNA" leaves last_name empty, and "MARY ANN SMITH" gives
    // MARY and ANN.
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

void apply_drop_file_record(const DropFileRecord& r, DoorSession& s) {
    if (r.keeps_session) {
        s.caller_name.clear();
        s.city.clear();
        s.password.clear();
    } else {
        caller_defaults(s);
    }
    // The port counts only together with the mode; without a mode, both keep their base values.
    if (r.local_mode) {
        s.local_mode = *r.local_mode;
        s.com_port = r.com_port;
    }
    // Must come before the port speed, which may copy the result, even when that is the base
    // value.
    take(s.connect_speed, r.connect_speed);
    take(s.node, r.node);
    if (r.port_speed_is_connect_speed)
        s.port_speed = s.connect_speed;
    else
        take(s.port_speed, r.port_speed);
    take(s.page_bell, r.page_bell);
    take(s.caller_name, r.caller_name);
    // Runs even when the file gave no name, so the parts always match caller_name: a cleared name
    // empties both.
    split_caller_name(s);
    take(s.city, r.city);
    take(s.home_phone, r.home_phone);
    take(s.data_phone, r.data_phone);
    take(s.password, r.password);
    take(s.security_level, r.security_level);
    take(s.times_on, r.times_on);
    take(s.last_call_date, r.last_call_date);
    take(s.entry_minutes, r.entry_minutes);
    take(s.ansi_enabled, r.ansi);
    take(s.rip_enabled, r.rip);
    take(s.page_length, r.page_length);
    take(s.expiration_date, r.expiration_date);
    take(s.user_record_number, r.user_record_number);
    take(s.uploads, r.uploads);
    take(s.downloads, r.downloads);
    // Text and full date change together, so one never describes a different day from the other.
    if (r.birth_date) {
        s.birth_date = *r.birth_date;
        s.birth_date_full = r.birth_date_full;
    }
    take(s.sysop_name, r.sysop_name);
    // A record can only switch locking on; nothing here switches it off.
    if (r.record_locking) s.record_locking = true;
    take(s.default_colour, r.default_colour);
    take(s.line_socket, r.line_socket);
    take(s.line_encoding, r.line_encoding);
    take(s.screen_columns, r.screen_columns);
    take(s.screen_rows, r.screen_rows);
}

bool apply_drop_file(const DropFileReading& reading, DoorSession& session) {
    if (!reading.record) return false;
    apply_drop_file_record(*reading.record, session);
    return true;
}

void apply_sysop_settings(const DropFileSearch& search, DropFileReading& reading,
                          DoorSession& session) {
    if (search.node > 0) {
        // With 3 given by the sysop, a session node of 0 becomes 3, while a 2 stays 2 and adds a
        // note.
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
        // The file's minutes are saved before being overwritten. Returning here skips the no-time
        // note, as the replacement is above zero.
        reading.file_minutes = session.entry_minutes;
        reading.minutes_replaced = true;
        session.entry_minutes = search.minutes;
        return;
    }
    if (session.entry_minutes <= 0)
        reading.notes.add(reading.name, minutes_line(reading.kind),
                          "the caller's time is " + std::to_string(session.entry_minutes) +
                              " minutes: every caller would be told \"Your Time Has Expired!\" "
                              "at once (QUILL_MINUTES=N gives the callers N minutes)",
                          DropNoteKind::no_time);
}

DropFileReading read_and_apply_drop_file(DoorSession& session, const RunSettings& settings,
                                         int16_t command_line_node, int64_t now_unix_seconds) {
    const DropFileSearch search =
        drop_file_search_from_environment(settings, now_unix_seconds, command_line_node);
    DropFileReading reading = read_drop_files(session, search);
    // The sysop's settings compare against values already in the session, so the record has to be
    // applied first.
    if (apply_drop_file(reading, session)) apply_sysop_settings(search, reading, session);
    return reading;
}

}  // namespace quill
