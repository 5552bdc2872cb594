#pragma once

#include "model/door_session.h"
#include "model/draft_record.h"
#include "records/dbase_table.h"
#include "records/record_outcome.h"

namespace quill {

// The member table's columns, in table order.
inline constexpr int MEMBER_FIELD_COUNT = 36;
inline constexpr int MEMBER_HEADER_LENGTH = 32 + MEMBER_FIELD_COUNT * 32 + 1;
inline constexpr int MEMBER_RECORD_LENGTH = 592;
extern const FieldDescriptor MEMBER_FIELDS[MEMBER_FIELD_COUNT];

// The 36 values of one member record, in column order.
struct MemberRecordValues {
    TableValue values[MEMBER_FIELD_COUNT];
};

// The caller's names as the table and the log line keep them: upper case.
// The draft itself keeps them as typed.
struct StoredNames {
    FixedText<20> first;
    FixedText<20> last;
};
StoredNames stored_names(const DraftRecord& draft);

// Appends the draft to "<table_name>.dbf", creating the table when missing,
// and has it on disk before it returns. USER_ID is the session's user record
// number (0 in local mode). On failure the outcome names the file and the
// reason, and the file is as it was before.
RecordOutcome append_member_record(const DraftRecord& draft, const DoorSession& session,
                                   const char* table_name);
bool file_missing(const char* path);
// Exactly the columns, header and records this door creates: the only file
// under the table's name that is ever written to.
bool is_member_table_layout(const TableHandle& table);
bool is_member_table_layout(const std::vector<FieldDescriptor>& fields, uint32_t header_length,
                            uint32_t record_length);

}  // namespace quill
