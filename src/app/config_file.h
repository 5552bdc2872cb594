// The configuration file: lines 1 to 8 (the BBS and its serial hardware) and
// the program's own section.
#pragma once

#include <optional>
#include <string>

#include "host/os/dos_path.h"
#include "model/door_session.h"
#include "model/fixed_text.h"
#include "model/run_settings.h"
#include "model/site_settings.h"

namespace quill {

// The open configuration file, how many of its lines have been read (for
// naming a line in a message) and where a line's %NAME% is looked up (the
// run's settings' lookup). The run keeps it open from line 1 to the
// program's section.
struct ConfigFile {
    DosTextReader file;
    int lines_read = 0;
    EnvironmentLookup environment = nullptr;
};

// Opens the file and reads lines 1 to 8 into the session (line 1's BBS
// directory whenever the file has one, even when a later line is wrong),
// leaving the file after line 8. Empty, or the message that says what is wrong (for the
// sysop's console stream; the run does not go on).
std::string read_door_config_lines(const char* path, const RunSettings& settings,
                                   ConfigFile& config, DoorSession& session);

enum class SiteSettingsProblem { none, too_few_lines, table_name_too_long };

// The program's section: usable when problem is none.
struct SiteSettingsReading {
    SiteSettings site;
    SiteSettingsProblem problem = SiteSettingsProblem::none;
    int lines_taken = 8;        // too_few_lines: how many the section had
    std::string sysop_message;  // table_name_too_long: what the sysop is told
};
// Once eight lines were taken.
SiteSettingsReading read_site_settings(ConfigFile& config);
// A line's %NAME%s replaced by their values (an unset name by nothing), and a
// numeric line's %NAME% by its value ("0" when unset).
void expand_env_path(TextRef text, EnvironmentLookup environment);
void env_line_value(TextRef line, EnvironmentLookup environment);

}  // namespace quill
