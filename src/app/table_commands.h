// The sysop's commands on a member table, safe while doors append to it:
// `quill --verify TABLE` (is it sound?) and `quill --export TABLE` (the
// drafts as CSV on standard output). Both read a copy taken under the
// header's shared lock and write nothing to the table.
#pragma once

namespace quill {

// Status 0 sound, 1 not sound (a file that is no dBASE III table included),
// 2 when the table could not be read at all (no such file, no permission,
// the header held by another program for the whole wait) or no TABLE named.
int run_verify_command(int argc, char** argv);

// Status 0 every counted record exported, 1 the file is no dBASE III table
// (nothing exported) or holds fewer records than its header counts (the
// whole ones exported), 2 as for --verify, or standard output could not
// take the CSV.
int run_export_command(int argc, char** argv);

}  // namespace quill
