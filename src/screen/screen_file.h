// Paged display of the sysop's screen files, and counted-string conversion.
#pragma once

namespace quill {

// page_mode 0, 1 or 2; a missing file shows nothing.
void show_screen_file(const char* file_name, int page_mode);
void counted_to_text(char* s);
void text_to_counted(char* s);

}  // namespace quill
