// Whether a table is sound: what `quill --verify` reports. Works on a copy
// of the file's bytes (take_table_snapshot), so it writes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/dbase_reader.h"

namespace quill {

struct TableFinding {
    bool problem = true;  // false: a note, which leaves the table sound
    int64_t record = 0;   // from 1; 0 for the header or the file as a whole
    std::string field;    // the column, for a value
    int64_t offset = -1;  // the byte of the file it is about
    std::string what;
};

struct TableVerification {
    bool is_table = false;       // a dBASE III table at all (else the one finding says why)
    bool member_layout = false;  // the member table's 36 columns, header and records
    TableLayout layout;
    int64_t deleted = 0;                 // records marked deleted ('*')
    std::vector<TableFinding> findings;  // the first thousand
    int64_t more_problems = 0;           // beyond them

    int64_t problems() const;
    bool sound() const { return problems() == 0; }
};

// Checks the header, the record count against the file's length (a record
// cut short, bytes past the count), each record's deletion flag and each
// field's value against its column's type, and whether the columns are
// the member table's.
TableVerification verify_table(const std::vector<unsigned char>& bytes);

}  // namespace quill
