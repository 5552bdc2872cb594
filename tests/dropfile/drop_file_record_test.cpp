// One caller written in each of the five drop files: every reader hands back
// the same record for what the files share, gives only what its file says,
// and the session the opening makes of it is the same caller.
#include "model/drop_file_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "door/drop_file_session.h"
#include "dropfile/bbsdev_file.h"
#include "dropfile/chain_file.h"
#include "dropfile/door32_file.h"
#include "dropfile/door_sys_file.h"
#include "dropfile/dorinfo_file.h"
#include "model/door_session.h"

namespace quill {
namespace {

// 2026-05-01 12:00:00 UTC, the run's clock.
constexpr int64_t NOW = 1'777'636'800;

// The caller's lines below are written with the line ends used by DOS programs, the last line
// included.
std::string crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return text;
}

// Mary Smith, user 42 on node 3, level 50, 45 minutes left, ANSI, on an
// 80 x 25 screen, over a telnet socket (handle 5) at 38400, in each file.
const std::string DOOR_SYS =
    crlf({"COM1:", "38400", "8",          "3",           "38400",    "Y",        "Y",
          "Y",     "Y",     "MARY SMITH", "SPRINGFIELD", "555-0100", "555-0100", "PW",
          "50",    "12",    "04/30/26",   "2700",        "45",       "GR",       "25",
          "N",     "1",     "1",          "01/01/99",    "42",       "X",        "3",
          "9",     "0",     "9999",       "07/04/1976",  "",         "",         "JANE"});
const std::string DOOR32_SYS =
    crlf({"2", "5", "38400", "Harbourlight BBS", "42", "MARY SMITH", "MARY", "50", "45", "1", "3"});
// Gives no minutes but a logoff time: 12:45:00 is 45 minutes after NOW, so the record agrees with
// the other files only when read with that clock.
const std::string BBSDEV_DRP = crlf(
    {"1.0", "socket", "5", "MARY SMITH", "42", "80", "25", "Y", "N", "", "2026-05-01T12:45:00Z",
     "IBM437", "en-US", "Synchronet 3.21", "Harbourlight BBS", "JANE", "50", "3", "N"});
const std::string DORINFO_DEF = crlf({"Harbourlight BBS", "JANE", "DOE", "COM1", "38400 BAUD,N,8,1",
                                      "0", "MARY", "SMITH", "SPRINGFIELD", "1", "50", "45", "0"});
const std::string CHAIN_TXT = crlf(
    {"42", "MARY", "MARY SMITH", "", "", "", "", "", "80", "25", "50", "", "", "1", "1", "2700"});

// Turns a field of any type into text so that one table can hold all expected values. An empty
// optional stays empty, which keeps "the file does not say" apart from 0 or an empty string. A
// bool goes through std::to_string as an int, so true is "1" and false is "0".
template <typename T>
std::optional<std::string> text_of(const std::optional<T>& v) {
    if (!v) return std::nullopt;
    // Has to be if constexpr: std::to_string has no form for std::string, so the other branch must
    // not be compiled for that type.
    if constexpr (std::is_same_v<T, std::string>)
        return *v;
    else
        return std::to_string(*v);
}

// The fields a caller's files can share, and what Mary's are.
struct Field {
    const char* name;
    // Reads one field out of a record as text; the member types differ, so a plain member pointer
    // could not serve the whole table.
    std::function<std::optional<std::string>(const DropFileRecord&)> of;
    std::string expected;
};
// The names are the keys that Format::gives refers to, so a field renamed here must be renamed
// there as well. Values are written as text_of gives them, for example "1" for ansi and "0" for
// rip.
const std::vector<Field> FIELDS = {
    {"caller_name", [](const DropFileRecord& r) { return text_of(r.caller_name); }, "MARY SMITH"},
    {"city", [](const DropFileRecord& r) { return text_of(r.city); }, "SPRINGFIELD"},
    {"security_level", [](const DropFileRecord& r) { return text_of(r.security_level); }, "50"},
    {"entry_minutes", [](const DropFileRecord& r) { return text_of(r.entry_minutes); }, "45"},
    {"ansi", [](const DropFileRecord& r) { return text_of(r.ansi); }, "1"},
    {"rip", [](const DropFileRecord& r) { return text_of(r.rip); }, "0"},
    {"local_mode", [](const DropFileRecord& r) { return text_of(r.local_mode); }, "0"},
    {"node", [](const DropFileRecord& r) { return text_of(r.node); }, "3"},
    {"user_record_number", [](const DropFileRecord& r) { return text_of(r.user_record_number); },
     "42"},
    {"connect_speed", [](const DropFileRecord& r) { return text_of(r.connect_speed); }, "38400"},
    {"port_speed", [](const DropFileRecord& r) { return text_of(r.port_speed); }, "38400"},
    {"page_length", [](const DropFileRecord& r) { return text_of(r.page_length); }, "25"},
    {"screen_columns", [](const DropFileRecord& r) { return text_of(r.screen_columns); }, "80"},
    {"screen_rows", [](const DropFileRecord& r) { return text_of(r.screen_rows); }, "25"},
    {"sysop_name", [](const DropFileRecord& r) { return text_of(r.sysop_name); }, "JANE"},
    {"line_socket", [](const DropFileRecord& r) { return text_of(r.line_socket); }, "5"},
};

struct Format {
    const char* name;
    // Parses this format's text and returns the common record, leaving any complaint in the notes
    // passed in.
    std::function<DropFileRecord(DropFileNotes&)> read;
    std::set<std::string> gives;  // of FIELDS, what this file says
};

// A field left out of gives must be absent from the record, not merely different. DOOR32.SYS, for
// instance, leaves local_mode unset, and BBSDEV.DRP gives no speeds.
const std::vector<Format> FORMATS = {
    {"DOOR.SYS",
     [](DropFileNotes& n) { return drop_file_record_of(parse_door_sys(DOOR_SYS, n)); },
     {"caller_name", "city", "security_level", "entry_minutes", "ansi", "rip", "local_mode", "node",
      "user_record_number", "connect_speed", "port_speed", "page_length", "sysop_name"}},
    {"DOOR32.SYS",
     [](DropFileNotes& n) { return drop_file_record_of(parse_door32_sys(DOOR32_SYS, n)); },
     {"caller_name", "security_level", "entry_minutes", "ansi", "rip", "node", "user_record_number",
      "connect_speed", "port_speed", "line_socket"}},
    {"BBSDEV.DRP",
     [](DropFileNotes& n) {
         // This reader returns an optional, empty when it does not accept the file.
         const std::optional<BbsDevDrp> f =
             parse_bbsdev_drp(BBSDEV_DRP, BbsDevContext{NOW, false}, "BBSDEV.DRP", n);
         // An empty record instead of a dereferenced empty optional lets the test fail on the
         // missing fields in place of crashing.
         return f ? drop_file_record_of(*f) : DropFileRecord{};
     },
     {"caller_name", "security_level", "entry_minutes", "ansi", "rip", "local_mode", "node",
      "user_record_number", "page_length", "screen_columns", "screen_rows", "sysop_name",
      "line_socket"}},
    {"DORINFO1.DEF",
     [](DropFileNotes& n) {
         // The file name is passed in because the number in it follows the node; it is what the
         // notes call the file.
         return drop_file_record_of(parse_dorinfo(DORINFO_DEF, "DORINFO1.DEF", n));
     },
     {"caller_name", "city", "security_level", "entry_minutes", "ansi", "rip", "local_mode",
      "connect_speed", "port_speed", "sysop_name"}},
    {"CHAIN.TXT",
     [](DropFileNotes& n) { return drop_file_record_of(parse_chain_txt(CHAIN_TXT, n)); },
     {"caller_name", "security_level", "entry_minutes", "ansi", "rip", "local_mode",
      "user_record_number", "page_length", "screen_columns", "screen_rows"}},
};

TEST(DropFileRecordTest, EachFileGivesTheSameCallerForWhatItSays) {
    for (const Format& format : FORMATS) {
        SCOPED_TRACE(format.name);
        DropFileNotes notes;
        const DropFileRecord record = format.read(notes);
        // front() is evaluated only when the check fails, and then there is at least one message.
        EXPECT_TRUE(notes.messages.empty()) << notes.messages.front();
        for (const Field& field : FIELDS) {
            SCOPED_TRACE(field.name);
            const std::optional<std::string> value = field.of(record);
            // Both directions are checked: a listed field must be there with Mary's value, and an
            // unlisted one must be empty, so a reader that fills in a default of its own fails
            // here.
            if (format.gives.count(field.name) != 0) {
                // ASSERT ends the whole test at the first missing field, which protects the
                // dereference on the next line.
                ASSERT_TRUE(value.has_value());
                EXPECT_EQ(*value, field.expected);
            } else {
                EXPECT_FALSE(value.has_value()) << *value;
            }
        }
    }
}

// Applied to the same session, the five records make the same caller of
// what they share; only DOOR.SYS keeps what the session held before.
TEST(DropFileRecordTest, EachFileMakesTheSameSessionCaller) {
    for (const Format& format : FORMATS) {
        SCOPED_TRACE(format.name);
        DropFileNotes notes;
        DoorSession s;
        // A leftover from before the file: it shows whether applying a record starts from clean
        // caller defaults or keeps the session's value.
        s.home_phone = "(999)999-9999";
        apply_drop_file_record(format.read(notes), s);
        EXPECT_EQ(s.caller_name.view(), "MARY SMITH");
        EXPECT_EQ(s.first_name.view(), "MARY");
        EXPECT_EQ(s.last_name.view(), "SMITH");
        EXPECT_EQ(s.security_level, 50);
        EXPECT_EQ(s.entry_minutes, 45);
        EXPECT_TRUE(s.ansi_enabled);
        EXPECT_FALSE(s.rip_enabled);
        EXPECT_FALSE(s.local_mode);
        EXPECT_EQ(s.connect_speed, 38400);
        EXPECT_EQ(s.port_speed, 38400);
        // Compared as a std::string, because == on two char pointers would compare addresses.
        const bool door_sys = std::string(format.name) == "DOOR.SYS";
        // DOOR.SYS gives its own phone; the others start from a caller's
        // defaults, which hold none.
        EXPECT_EQ(s.home_phone.view(), door_sys ? "555-0100" : "");
        // Only DOOR.SYS has a password line; the other callers must end with none.
        EXPECT_EQ(s.password.view(), door_sys ? "PW" : "");
    }
}

}  // namespace
}  // namespace quill
