// Reads a table back through an independent dBASE reader (python3-dbfread),
// so that the tests see the file as other programs see it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "records_fixture.h"

namespace quill::testing {

// The default count of -1 cannot be mistaken for an empty table. When ok is false, error says why
// and the other members are not to be used.
struct DbfReadBack {
    bool ok = false;
    std::string error;
    long count = -1;
    std::vector<std::string> fields;                          // "NAME TYPE LENGTH DECIMALS"
    std::vector<std::map<std::string, std::string>> records;  // column -> value as Python shows it
};

// Prints one fact per line for the parser below. Dates come out in ISO form and texts as they are;
// other values use repr(), so an amount reads "7.25", a logical "True" and a blank date "None".
// Strict decoding turns an undecodable byte into a failure.
inline const char* DBF_READER_SCRIPT = R"PY(
import sys
from dbfread import DBF
table = DBF(sys.argv[1], load=True, char_decode_errors='strict')
print("COUNT", len(table.records))
for f in table.fields:
    print("FIELD", f.name, f.type, f.length, f.decimal_count)
for record in table.records:
    print("RECORD")
    for name, value in record.items():
        if hasattr(value, "isoformat"):
            value = value.isoformat()
        print("VALUE", name, value if isinstance(value, str) else repr(value))
)PY";

inline DbfReadBack read_with_dbfread(const std::string& table_path, const std::string& scratch) {
    DbfReadBack back;
    std::string script = scratch + "/read_dbf.py";
    write_bytes(script, DBF_READER_SCRIPT);
    // Error output is joined to normal output, so that a Python traceback ends up in the error
    // text.
    std::string command = "/usr/bin/python3 " + script + " '" + table_path + "' 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        back.error = "cannot run python3";
        return back;
    }
    std::string output;
    char buf[4096];
    std::size_t n;
    // Reads to the end before pclose(), since a script with more output than the pipe holds would
    // otherwise never finish.
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        output.append(buf, n);
    int status = pclose(pipe);
    if (status != 0) {
        back.error = "dbfread failed (install python3-dbfread): " + output;
        return back;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("COUNT ", 0) == 0) {
            back.count = std::stol(line.substr(6));
        } else if (line.rfind("FIELD ", 0) == 0) {
            back.fields.push_back(line.substr(6));
        } else if (line == "RECORD") {
            // Opens a new record, to which the VALUE lines that follow belong.
            back.records.emplace_back();
        } else if (line.rfind("VALUE ", 0) == 0 && !back.records.empty()) {
            // The name starts at offset 6, after "VALUE ", and runs to the next blank; the rest is
            // the value, blanks included. In "VALUE CITY SPRINGFIELD" that blank is at 10. An
            // empty value leaves the blank at the end of the line and yields an empty string.
            std::size_t space = line.find(' ', 6);
            std::string name = line.substr(6, space - 6);
            back.records.back()[name] = space == std::string::npos ? "" : line.substr(space + 1);
        }
    }
    back.ok = true;
    return back;
}

}  // namespace quill::testing
