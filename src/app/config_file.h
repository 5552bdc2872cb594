// The configuration file: lines 1 to 8 (the BBS and its serial hardware) and
// the program's own section.
#pragma once

#include "host/dos_path.h"
#include "model/fixed_text.h"

namespace quill {

// Opens the file, reads lines 1 to 8 into the session; on any error prints its
// message on the sysop's console stream and ends the process with status 1.
// The reader stays open, positioned after line 8, until the process ends.
DosTextReader& read_door_config_lines(const char* path);
// 0 when eight lines were taken, 1 after showing the error.
int read_site_settings(DosTextReader& file);
void expand_env_path(TextRef text);
void env_line_value(TextRef line);

}  // namespace quill
