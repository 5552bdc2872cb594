/*
 * Reads the door's configuration in two stages over one open file: eight hardware lines taken by
 * position, then a program section in which comments and blank lines are skipped and eight lines
 * are counted. ConfigFile carries the reader, the environment lookup and the line count from one
 * stage to the next, so read_door_config_lines must succeed before read_site_settings is called.
 * The first stage throws LineError inside and returns its message as text; the second returns its
 * problem as part of the reading.
 */
#include "app/config_file.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/ascii_case.h"
#include "model/door_session.h"
#include "model/site_settings.h"
#include "records/transaction_log.h"

namespace quill {

namespace {

// A line that stops the reading: its message goes back to the caller of
// read_door_config_lines.
struct LineError {
    // Only the pointer is kept, so the text must outlive the throw; the messages passed here are
    // string literals.
    const char* message;
};

// Does not return, so code after a failed read_line test can count on a line with at least one
// character.
[[noreturn]] void line_error(const char* message) {
    throw LineError{message};
}

// One whole line, any length, with its line end ("\n") if it had one; false
// at the end of the file before any character.
bool read_line(ConfigFile& config, std::string& line) {
    line.clear();
    int ch;
    while ((ch = config.file.get()) != EOF) {
        line += static_cast<char>(ch);
        if (ch == '\n') break;
    }
    // Counts a last line without a line end too, but not the end of the file, so lines_read stays
    // the number of the line last read. An empty line arrives as "\n" and is not taken for the
    // end.
    if (!line.empty()) ++config.lines_read;
    return !line.empty();
}

void drop_line_end(std::string& line) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
}

// Lines 3, 4, 6, 7 and 8 may name an environment variable as %NAME%.
std::string numeric_line(const ConfigFile& config, const std::string& line) {
    // A "%" anywhere hands the whole line to env_line_value, which treats it as a single name;
    // other lines come back as they are.
    FixedText<255> text(line);
    if (std::strchr(text.c_str(), '%') != nullptr) env_line_value(text, config.environment);
    return text.c_str();
}

void read_decimal(const std::string& line, int16_t& field) {
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    char* end = nullptr;
    long value = std::strtol(p, &end, 10);
    // When strtol finds no digits, `end` stays at `p` and the field keeps its earlier value. Text
    // after the number is ignored: "5 com" stores 5.
    if (end != p) field = static_cast<int16_t>(value);
}

void read_hex(const std::string& line, uint16_t& field) {
    const char* p = line.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    // strtoul itself would accept a sign and turn "-1" into a very large value.
    if (*p == '-' || *p == '+') return;  // an unsigned field takes no sign
    char* end = nullptr;
    // Base 16 takes "3F8" and "0x3F8" alike; both store 1016.
    unsigned long value = std::strtoul(p, &end, 16);
    if (end != p) field = static_cast<uint16_t>(value);
}

}  // namespace

// Replaces each %NAME% inside the text and keeps the rest: with BBS set to C:\BBS, "%bbs%\NODE1"
// becomes "C:\BBS\NODE1". Names are looked up in upper case, and one that is not set, or a null
// lookup, leaves nothing in its place.
void expand_env_path(TextRef text, EnvironmentLookup environment) {
    std::string in = text.c_str();
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        std::string name;
        std::size_t j = i + 1;
        for (; j < in.size() && in[j] != '%'; ++j)
            name += ascii_upper(in[j]);
        if (const char* value = environment != nullptr ? environment(name.c_str()) : nullptr)
            out += value;
        i = j;  // the closing "%" (or the end)
    }
    text.assign(out);
}

// Unlike expand_env_path, this replaces the whole line, looks the name up in the case it was
// written in and drops the first character without testing it, so the "%" must come first. An
// unset name gives "0", which the number readers can still read.
void env_line_value(TextRef line, EnvironmentLookup environment) {
    std::string name = line.c_str();
    name = name.size() > 1 ? name.substr(1) : std::string();
    // The line end goes first, because the closing "%" stands before it.
    if (!name.empty() && name.back() == '\n') name.pop_back();
    if (!name.empty() && name.back() == '%') name.pop_back();
    const char* value = environment != nullptr ? environment(name.c_str()) : nullptr;
    line.assign(value != nullptr ? value : "0");
}

namespace {

void read_hardware_lines(ConfigFile& config, DoorSession& session) {
    DosTextReader& file = config.file;
    std::string line;

    // Line 1: the first word (blanks and empty lines before it skipped), then
    // the rest of the line is dropped.
    config.lines_read = 0;
    int ch = file.get();
    while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f') {
        // Skipped empty lines count as well, so that lines_read remains the line's number in the
        // file, as later messages print it.
        if (ch == '\n') ++config.lines_read;
        ch = file.get();
    }
    std::string word;
    while (ch != EOF && !std::isspace(static_cast<unsigned char>(ch))) {
        word += static_cast<char>(ch);
        ch = file.get();
    }
    file.unget(ch);
    if (word.empty())
        line_error("\n\nLine 1 of Configuration File is Invalid - Need BBS Directory\n\n");
    session.bbs_directory = word;
    if (word.find('%') != std::string::npos)
        expand_env_path(session.bbs_directory, config.environment);
    if (!read_line(config, line))
        line_error("\n\nLine 1 of Configuration File is Invalid - Need BBS Directory\n\n");

    // Line 2: the BBS name, the whole line.
    if (!read_line(config, line))
        line_error("\n\nLine 2 of Configuration File is Invalid - Need BBS Name\n\n");
    drop_line_end(line);
    session.bbs_name = line;

    // Lines 3 and 4: a missing line is reported as line 5.
    if (read_line(config, line)) read_decimal(numeric_line(config, line), session.com_irq);
    if (read_line(config, line)) read_hex(numeric_line(config, line), session.com_base_address);

    // Line 5: the interface.
    static const char* const kLine5 =
        "\n\nLine 5 of Configuration File is Invalid - Need COM Interface\n"
        "\n    Standard, DigiBoard, INT14/EBIOS, or Fossil\n\n";
    if (!read_line(config, line)) line_error(kLine5);
    // The first letter decides, in either case: "fossil" and "F" mean the same. An empty line is
    // "\n" here and falls to the error.
    switch (ascii_upper(line[0])) {
        case 'S':
            session.com_interface = IFACE_STANDARD;
            break;
        case 'D':
            session.com_interface = IFACE_DIGIBOARD;
            break;
        case 'I':
            session.com_interface = IFACE_INT14;
            break;
        case 'F':
            session.com_interface = IFACE_FOSSIL;
            break;
        default:
            line_error(kLine5);
    }

    // Lines 6 to 8: the DigiBoard settings.
    struct HexLine {
        uint16_t* field;
        const char* error;
    };
    const HexLine hex_lines[] = {
        {&session.digiboard_address,
         "\n\nLine 6 of Configuration File is Invalid - Need 0 or DigiBoard Address\n\n"},
        {&session.digiboard_io_port,
         "\n\nLine 7 of Configuration File is Invalid - Need 0 or DigiBoard I/O Port\n\n"},
        {&session.digiboard_channel,
         "\n\nLine 8 of Configuration File is Invalid - Need 0 or DigiBoard Channel #\n\n"},
    };
    for (const HexLine& h : hex_lines) {
        // A missing line is refused, but one without a hexadecimal number passes and leaves its
        // field as it was.
        if (!read_line(config, line)) line_error(h.error);
        read_hex(numeric_line(config, line), *h.field);
    }
}

}  // namespace

std::string read_door_config_lines(const char* path, const RunSettings& settings,
                                   ConfigFile& config, DoorSession& session) {
    // Set before the reading, because the lines that hold a "%" look names up through it.
    config.environment = settings.lookup;
    config.file = open_dos_text(path);
    if (!config.file.is_open()) return std::string("\n\nCould Not Read ") + path + "\n";
    try {
        read_hardware_lines(config, session);
    } catch (const LineError& error) {
        return error.message;
    }
    return {};
}

SiteSettingsReading read_site_settings(ConfigFile& config) {
    SiteSettingsReading reading;
    SiteSettings& site = reading.site;
    int taken = 0;
    std::string line;
    while (read_line(config, line)) {
        // Comments, lines starting with a blank, and empty lines are skipped.
        if (line[0] == ';' || line[0] == ' ' || line[0] == '\n') continue;
        drop_line_end(line);
        // `taken` counts the lines used before this one, so the case numbers are positions among
        // the taken lines, and added comments do not shift them.
        switch (taken + 1) {
            case 2: {
                char kind = ascii_upper(line[0]);
                if (kind == 'G') {
                    site.user_data_source = USER_DATA_G;
                    // The format skips the first word and keeps the second, so "G USERS.DAT" gives
                    // "USERS.DAT". The limit of 255 leaves room for the closing null; without a
                    // second word the path is not set.
                    char second[256] = {};
                    if (std::sscanf(line.c_str(), "%*s %255s", second) == 1)
                        site.user_file_path = second;
                } else if (kind == 'W') {
                    site.user_data_source = USER_DATA_W;
                } else {
                    site.user_data_source = USER_DATA_NONE;
                }
                break;
            }
            case 3:
                // A name cut to fit would send drafts to another file.
                if (line.size() > site.member_table_name.capacity) {
                    char message[160];
                    // Gives the line's number in the file, comments included, which is where the
                    // sysop has to look.
                    std::snprintf(message, sizeof message,
                                  "Configuration file line %d: the member table name is longer "
                                  "than %zu characters",
                                  config.lines_read, site.member_table_name.capacity);
                    reading.problem = SiteSettingsProblem::table_name_too_long;
                    reading.sysop_message = message;
                    return reading;
                }
                site.member_table_name = line;
                upper_case(site.member_table_name.data());
                break;
            case 4: {
                char id = ascii_upper(line[0]);
                // Any letter other than B, D or S is taken as E.
                site.id_requirement = (id == 'B' || id == 'D' || id == 'S') ? id : 'E';
                break;
            }
            case 6:
                site.payee_name = line;
                break;
            default:
                break;  // taken lines 1, 5, 7 and 8 are read and not used
        }
        // Returns at the eighth taken line; whatever follows in the file is not read.
        if (++taken == 8) return reading;
    }
    // Reached when the file ends before the eighth taken line; the site then holds only what the
    // earlier lines gave.
    reading.problem = SiteSettingsProblem::too_few_lines;
    reading.lines_taken = taken;
    return reading;
}

}  // namespace quill
