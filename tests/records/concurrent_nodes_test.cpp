// Several nodes finishing drafts at the same moment, as separate processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "dbf_reader.h"
#include "records/member_table.h"
#include "records/transaction_log.h"
#include "records_fixture.h"

namespace quill::testing {
namespace {

constexpr int NODES = 8;
// With 8 nodes this makes 400 records, numbered so that each node and draft pair occurs once.
constexpr int DRAFTS = 50;
constexpr std::size_t HEADER_LENGTH = 1185;
constexpr std::size_t RECORD_LENGTH = 592;
// The 1 skips the deletion flag that starts each record.
constexpr std::size_t FIRST_NAME_AT = 1 + 6;
constexpr std::size_t LAST_NAME_AT = FIRST_NAME_AT + 20;

// Each node appends its own copies of the test's draft, as a door of its own.
void run_node(int node, int start_fd, const std::string& table, DraftRecord draft,
              const DoorSession& session) {
    // Real time and real sleeps in the child: the test clock would not move.
    set_clock(nullptr);
    set_idle_backend(nullptr);
    char go;
    // No byte is ever sent. The read blocks until every write end of the pipe is closed and then
    // returns 0, which is the start signal; only a negative result is a failure.
    if (read(start_fd, &go, 1) < 0) _exit(2);
    for (int i = 0; i < DRAFTS; ++i) {
        draft.FIRST_NAME = "NODE" + std::to_string(node);
        draft.LAST_NAME = "DRAFT" + std::to_string(i);
        // The check fields repeat the numbers in the names, so a record mixed from two writers
        // shows up as a mismatch.
        draft.CK_CK_NO = std::to_string(node);
        draft.CK_ACCTNO = std::to_string(i);
        append_member_record(draft, session, table.c_str());
        append_log_line(draft, table.c_str());
    }
    // Leaves at once, so the child neither returns into the test body nor runs the parent's exit
    // handlers.
    _exit(0);
}

std::string trimmed(const std::string& s) {
    // For an all-blank field the search gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

class ConcurrentNodesTest : public RecordsTest {};

TEST_F(ConcurrentNodesTest, NodesAppendingAtOnceLoseNothing) {
    std::string table = path("MEMBERS");  // created by whichever node comes first
    draft.ENTRY_DATE = CalendarDate{2026, 12, 22};
    draft.TOTAL_DUE = 1.0F;
    draft.CK_ACCT = 'C';
    draft.CITY = "SPRINGFIELD";

    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t pids[NODES];
    for (int node = 0; node < NODES; ++node) {
        pids[node] = fork();
        ASSERT_GE(pids[node], 0);
        if (pids[node] == 0) {
            // The child's inherited write end must go too, or its own read would never see the end
            // of the pipe.
            close(start[1]);
            run_node(node, start[0], table, draft, session);
        }
    }
    close(start[0]);
    // This has to come before the waits: the children stay blocked while the parent holds this
    // end.
    close(start[1]);  // all nodes start together
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string f = read_bytes(table + ".dbf");
    const unsigned total = NODES * DRAFTS;
    // 1185 + 400 * 592 + 1 = 237986, the last byte being the end mark.
    ASSERT_EQ(f.size(), HEADER_LENGTH + total * RECORD_LENGTH + 1);
    // The count is stored low byte first: 400 is 0x0190, so 0x90 then 0x01. The casts keep 0x90
    // from turning negative where char is signed.
    unsigned count = static_cast<unsigned char>(f[4]) | static_cast<unsigned char>(f[5]) << 8;
    EXPECT_EQ(count, total);
    EXPECT_EQ(f.back(), 0x1A);

    std::set<std::string> seen;
    for (unsigned r = 0; r < total; ++r) {
        std::string rec = f.substr(HEADER_LENGTH + r * RECORD_LENGTH, RECORD_LENGTH);
        ASSERT_EQ(rec[0], ' ') << "record " << r + 1;
        std::string first = trimmed(rec.substr(FIRST_NAME_AT, 20));
        std::string last = trimmed(rec.substr(LAST_NAME_AT, 20));
        seen.insert(first + " " + last);
    }
    // A set drops duplicates, so a record written over or stored twice leaves fewer than 400 names
    // even when the header count is right.
    EXPECT_EQ(seen.size(), total);
    EXPECT_EQ(*seen.begin(), "NODE0 DRAFT0");

    // Each record is whole: its check fields belong to its names.
    DbfReadBack back = read_with_dbfread(table + ".dbf", dir);
    ASSERT_TRUE(back.ok) << back.error;
    ASSERT_EQ(back.records.size(), total);
    for (const auto& rec : back.records) {
        EXPECT_EQ(rec.at("FIRST_NAME"), "NODE" + rec.at("CK_CK_NO"));
        EXPECT_EQ(rec.at("LAST_NAME"), "DRAFT" + rec.at("CK_ACCTNO"));
        EXPECT_EQ(rec.at("CITY"), "SPRINGFIELD");
    }

    // Every log line arrived whole.
    std::istringstream log(read_bytes(table + ".LOG"));
    std::set<std::string> lines;
    std::string line;
    while (std::getline(log, line)) {
        EXPECT_EQ(line.rfind("*** 12/22/26 NODE", 0), 0u) << line;
        // The amount must end the line, so a line cut short or run into another fails here or at
        // the prefix check.
        EXPECT_EQ(line.substr(line.size() - 5), " 1.00") << line;
        lines.insert(line);
    }
    EXPECT_EQ(lines.size(), total);
}

}  // namespace
}  // namespace quill::testing
