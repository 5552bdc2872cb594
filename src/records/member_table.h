#pragma once

namespace quill {

// Appends the draft to "<table_name>.dbf", creating the table when missing.
// Failures are not reported.
void append_member_record(const char* table_name);
bool file_missing(const char* path);

}  // namespace quill
