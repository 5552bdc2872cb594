// Every system call the store makes, failed in turn from the host's call
// table: for a new table and an existing one, the nth call of a draft's
// store fails (n = 1, 2, ... until a run makes no call fail), and after each
// the table is as before (or absent), the log has no line and the marker is
// not there when the step before them failed, and the outcome names the
// failing call's reason. The end-to-end tests fail the real system's calls.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dbf_reader.h"
#include "failing_calls.h"
#include "records/member_table.h"
#include "records/transaction_log.h"
#include "records_fixture.h"

namespace quill::testing {
namespace {

constexpr std::size_t HEADER_LENGTH = 1185;
constexpr std::size_t RECORD_LENGTH = 592;
constexpr std::size_t LAST_NAME_AT = 1 + 6 + 20;  // after the deletion flag, USER_ID, FIRST_NAME

unsigned count_of(const std::string& table) {
    auto byte = [&table](std::size_t at) { return static_cast<unsigned char>(table[at]); };
    return byte(4) | byte(5) << 8 | byte(6) << 16 | static_cast<unsigned>(byte(7)) << 24;
}

// The name file_io gives a failure of the table's entry.
std::string call_name(const std::string& entry) {
    return entry.rfind("fcntl", 0) == 0 ? "fcntl" : entry;
}

struct StoreRun {
    RecordOutcome table, log, marker;
};

class StoreFaultsTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        table = path("MEMBERS");
        session.bbs_directory = dir;
        session.user_record_number = 7;
        draft.FIRST_NAME = "JOHN";
        draft.LAST_NAME = "SMITH";
        draft.ENTRY_DATE = CalendarDate{2026, 12, 22};
        draft.TOTAL_DUE = 12.5F;
    }

    // What the run does with a completed draft: the table first; the log
    // line and the marker only once the table took it.
    StoreRun store() {
        StoreRun run;
        run.table = append_member_record(draft, session, table.c_str());
        if (!run.table.ok) return run;
        run.log = append_log_line(draft, table.c_str());
        run.marker = write_success_marker(draft, session.bbs_directory.c_str());
        return run;
    }

    std::set<std::string> names_in_dir() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    void start_over(const std::string& before) {
        for (const std::string& name : names_in_dir())
            std::filesystem::remove(path(name));
        if (!before.empty()) write_bytes(path("MEMBERS.dbf"), before);
    }

    // The table as before with SMITH's record after the earlier ones.
    void expect_record_added(const std::string& before, const std::string& note) {
        const std::string now = read_bytes(path("MEMBERS.dbf"));
        const unsigned earlier = before.empty() ? 0 : count_of(before);
        ASSERT_EQ(now.size(), HEADER_LENGTH + (earlier + 1) * RECORD_LENGTH + 1) << note;
        EXPECT_EQ(count_of(now), earlier + 1) << note;
        if (!before.empty()) {
            EXPECT_EQ(now.substr(8, before.size() - 9), before.substr(8, before.size() - 9))
                << note << ": the earlier records changed";
        }
        EXPECT_EQ(now.substr(HEADER_LENGTH + earlier * RECORD_LENGTH + LAST_NAME_AT, 20),
                  "SMITH" + std::string(15, ' '))
            << note;
    }

    // Fails each call of a store in turn, checking what it leaves; returns
    // the calls whose failure the store rode out.
    std::set<std::string> fail_each_call(const std::string& before) {
        std::set<std::string> ridden_out;
        std::set<std::string> failed_steps;
        const std::string log_line = "*** 12/22/26 JOHN SMITH 12.50\n";
        for (int n = 1;; ++n) {
            start_over(before);
            StoreRun run;
            CallFault fault;
            {
                FailingCalls calls(n);
                run = store();
                fault = calls.fault();
            }
            if (fault.failed.empty()) {
                EXPECT_GT(n, 1);
                EXPECT_TRUE(run.table.ok && run.log.ok && run.marker.ok);
                expect_record_added(before, "no call failed");
                EXPECT_EQ(read_bytes(path("MEMBERS.LOG")), log_line);
                EXPECT_EQ(read_bytes(path("SUCCESS.QLD")), "12.50");
                break;
            }
            const std::string note = "call " + std::to_string(n) + " (" + fault.failed + ") failed";
            const std::string why =
                std::string(std::strerror(fault.err)) + " (" + call_name(fault.failed) + ")";
            std::set<std::string> left = {"MEMBERS.dbf", "MEMBERS.LOG", "SUCCESS.QLD"};
            if (!run.table.ok) {
                failed_steps.insert("table");
                EXPECT_NE(run.table.reason.find(why), std::string::npos)
                    << note << ": " << run.table.reason;
                if (before.empty()) {
                    EXPECT_FALSE(std::filesystem::exists(path("MEMBERS.dbf"))) << note;
                    left.erase("MEMBERS.dbf");
                } else {
                    EXPECT_EQ(read_bytes(path("MEMBERS.dbf")), before) << note;
                }
                left.erase("MEMBERS.LOG");
                left.erase("SUCCESS.QLD");
            } else {
                expect_record_added(before, note);
                if (!run.log.ok) {
                    failed_steps.insert("log");
                    EXPECT_NE(run.log.reason.find(why), std::string::npos)
                        << note << ": " << run.log.reason;
                    // Created and left empty, or never made. A close that
                    // fails after the write is told although the line is there.
                    const std::string logged = read_bytes(path("MEMBERS.LOG"));
                    if (fault.failed == "close")
                        EXPECT_EQ(logged, log_line) << note;
                    else
                        EXPECT_EQ(logged, "") << note;
                    if (!std::filesystem::exists(path("MEMBERS.LOG"))) left.erase("MEMBERS.LOG");
                } else {
                    EXPECT_EQ(read_bytes(path("MEMBERS.LOG")), log_line) << note;
                }
                if (!run.marker.ok) {
                    failed_steps.insert("marker");
                    EXPECT_NE(run.marker.reason.find(why), std::string::npos)
                        << note << ": " << run.marker.reason;
                    left.erase("SUCCESS.QLD");
                } else {
                    EXPECT_EQ(read_bytes(path("SUCCESS.QLD")), "12.50") << note;
                }
                if (run.log.ok && run.marker.ok) ridden_out.insert(fault.failed);
            }
            // Nothing else: no temporary, no second name.
            EXPECT_EQ(names_in_dir(), left) << note;
            if (n > 400) {
                ADD_FAILURE() << "a store of more than 400 calls";
                break;
            }
        }
        EXPECT_EQ(failed_steps, (std::set<std::string>{"table", "log", "marker"}));
        return ridden_out;
    }

    std::string table;
};

// What may fail unnoticed: the flags of a descriptor already open (left
// non-blocking, harmless on a regular file), a lock given back (closing the
// file gives it back too), a close after the work is on disk; for a new
// table, the sync of its directory after the new name (open, fsync, close).
const std::set<std::string> RIDDEN_OUT_BY_AN_APPEND = {"close", "fcntl_flags", "fcntl_lock"};
const std::set<std::string> RIDDEN_OUT_BY_A_NEW_TABLE = {"close", "fcntl_flags", "fcntl_lock",
                                                         "open", "fsync"};

TEST_F(StoreFaultsTest, EachCallOfANewTableFailsCleanly) {
    EXPECT_EQ(fail_each_call(""), RIDDEN_OUT_BY_A_NEW_TABLE);
    const DbfReadBack back = read_with_dbfread(path("MEMBERS.dbf"), dir);
    ASSERT_TRUE(back.ok) << back.error;
    ASSERT_EQ(back.count, 1);
    EXPECT_EQ(back.records[0].at("LAST_NAME"), "SMITH");
}

TEST_F(StoreFaultsTest, EachCallOfAnExistingTableFailsCleanly) {
    draft.LAST_NAME = "EARLIER";
    ASSERT_TRUE(append_member_record(draft, session, table.c_str()).ok);
    ASSERT_TRUE(append_member_record(draft, session, table.c_str()).ok);
    draft.LAST_NAME = "SMITH";
    const std::string before = read_bytes(path("MEMBERS.dbf"));
    EXPECT_EQ(fail_each_call(before), RIDDEN_OUT_BY_AN_APPEND);
    const DbfReadBack back = read_with_dbfread(path("MEMBERS.dbf"), dir);
    ASSERT_TRUE(back.ok) << back.error;
    ASSERT_EQ(back.count, 3);
    EXPECT_EQ(back.records[2].at("LAST_NAME"), "SMITH");
}

}  // namespace
}  // namespace quill::testing
