// One line for the sysop alone, about something the sysop must act on.
#pragma once

namespace quill {

// Once the door is open: on the local console, in the system log, and on
// standard error unless standard input and output are the sysop's terminal
// (which shows the local console) or standard error may be the caller's;
// never to the caller.
void tell_sysop(const char* line);

}  // namespace quill
