#pragma once

#include "model/draft_record.h"
#include "records/record_outcome.h"

namespace quill {

// The draft's line appended to "<table_name>.LOG" in one write.
// The names show in upper case, as the table keeps them.
RecordOutcome append_log_line(const DraftRecord& draft, const char* table_name);
// SUCCESS.QLD with the amount, complete or not at all.
RecordOutcome write_success_marker(const DraftRecord& draft, const char* bbs_directory);
// The temporary files an earlier run's marker write left (killed before its
// rename); the outcome names the first that could not be deleted.
RecordOutcome remove_marker_leftovers(const char* bbs_directory);
// A missing marker (or BBS directory) is no failure.
RecordOutcome delete_success_marker(const char* bbs_directory);

}  // namespace quill
