#pragma once

namespace quill {

void append_log_line(const char* table_name);
void write_success_marker(const char* bbs_directory);
void delete_success_marker(const char* bbs_directory);

}  // namespace quill
