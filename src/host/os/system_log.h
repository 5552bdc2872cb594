// The system log: every note for the sysop also goes there (syslog(3), ident
// "quill", facility LOG_USER), since a BBS often keeps no record of a door's
// standard error and a daemon-run door has none.
#pragma once

namespace quill {

// One note, one log entry per line of it; blank lines are left out.
void log_sysop_note(const char* text);

// The one line that tells how a run ended: a notice for an end the caller or
// the sysop chose, a warning for one that went wrong.
enum class RunEndWeight : bool { notice, warning };
void log_run_end(const char* line, RunEndWeight weight);

}  // namespace quill
