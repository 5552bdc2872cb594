// Whether a draft could be stored, found out without storing one: the
// member table, its log and the success marker's place, each checked on the
// real file system and left exactly as it was (`quill --check`).
#pragma once

#include <string>

namespace quill {

struct StoreCheck {
    bool ok = true;
    std::string path;
    std::string finding;  // what was found, or what is wrong
};

// The table opened for appending, its header locked and released again, its
// layout and count checked; a table that does not exist yet is not created:
// then its directory must take a new file. Without wait_for_others, a header
// another node holds right now is no problem (that node is appending).
StoreCheck check_member_table(const char* table_name, bool wait_for_others = true);
// The log opened for appending (nothing written), or, when there is none
// yet, its directory able to take it.
StoreCheck check_log_file(const char* table_name);
// Before a caller types a draft: the member table, then the log, as the two
// checks above find them, without waiting for another node. The first
// problem found, else ok.
StoreCheck check_store_takes_draft(const char* table_name);
// The BBS directory can take SUCCESS.QLD: a file of our own created and
// removed there. An earlier marker is never touched.
StoreCheck check_marker_place(const char* bbs_directory);

}  // namespace quill
