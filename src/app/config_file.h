// The configuration file: lines 1 to 8 (the BBS and its serial hardware) and
// the program's own section.
#pragma once

#include <optional>

#include "host/dos_path.h"
#include "model/door_session.h"
#include "model/fixed_text.h"
#include "model/site_settings.h"

namespace quill {

// The open configuration file, and how many of its lines have been read (for
// naming a line in a message). The run keeps it open from line 1 to the
// program's section.
struct ConfigFile {
    DosTextReader file;
    int lines_read = 0;
};

// Opens the file and reads lines 1 to 8 into the session; on any error prints
// its message on the sysop's console stream and ends the process with status
// 1. The file is left positioned after line 8.
void read_door_config_lines(const char* path, ConfigFile& config, DoorSession& session);
// The program's section once eight lines were taken; none after showing the
// error.
std::optional<SiteSettings> read_site_settings(ConfigFile& config);
void expand_env_path(TextRef text);
void env_line_value(TextRef line);

}  // namespace quill
