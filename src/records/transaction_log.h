#pragma once

#include "records/record_outcome.h"

namespace quill {

// The draft's line appended to "<table_name>.LOG" in one write.
RecordOutcome append_log_line(const char* table_name);
// SUCCESS.QLD with the amount, complete or not at all.
RecordOutcome write_success_marker(const char* bbs_directory);
// A missing marker (or BBS directory) is no failure.
RecordOutcome delete_success_marker(const char* bbs_directory);

}  // namespace quill
