// One line for the sysop alone, about something the sysop must act on.
#pragma once

namespace quill {

// Once the door is open: on the local console, and on standard error when the
// caller is on standard input and output (where the local console is not
// shown); never to the caller.
void tell_sysop(const char* line);

}  // namespace quill
