// Paged display of the sysop's screen files, and counted-string conversion.
#pragma once

#include "model/fixed_text.h"

namespace quill {

// What the prompt after a page that is not the last offers.
enum PageMode : int { PAGE_PLAIN = 0, PAGE_YES_NO = 1, PAGE_YES_NO_REDISPLAY = 2 };

// A missing file shows nothing.
void show_screen_file(const char* file_name, PageMode page_mode);
void counted_to_text(char* s);
// s must hold its text and two more bytes; texts over 254 characters are cut.
void text_to_counted(char* s);
// The same within the buffer's capacity: a full buffer loses its last character.
void text_to_counted(TextRef s);

}  // namespace quill
