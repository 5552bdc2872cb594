#pragma once

#include "records/dbase_table.h"

namespace quill {

// The member table's columns, in table order.
inline constexpr int MEMBER_FIELD_COUNT = 36;
extern const FieldDescriptor MEMBER_FIELDS[MEMBER_FIELD_COUNT];

// The 36 values of one member record, in column order.
struct MemberRecordValues {
    TableValue values[MEMBER_FIELD_COUNT];
};

// Appends the draft to "<table_name>.dbf", creating the table when missing.
// Failures are not reported.
void append_member_record(const char* table_name);
bool file_missing(const char* path);

}  // namespace quill
