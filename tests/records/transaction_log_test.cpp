#include "records/transaction_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "records/member_table.h"
#include "records_fixture.h"

namespace quill::testing {
namespace {

class TransactionLogTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        draft.ENTRY_DATE = CalendarDate{1996, 1, 15};
        draft.FIRST_NAME = "JOHN";
        draft.LAST_NAME = "SMITH";
        draft.TOTAL_DUE = 12.5F;
    }
};

TEST_F(TransactionLogTest, OneLinePerDraft) {
    std::string table = path("MEMBERS");
    append_log_line(draft, table.c_str());
    EXPECT_EQ(read_bytes(path("MEMBERS.LOG")), "*** 01/15/96 JOHN SMITH 12.50\n");

    // Names blank-filled by the form keep their blanks; lines are appended.
    draft.FIRST_NAME = "MARY                ";
    draft.LAST_NAME = "JONES               ";
    draft.TOTAL_DUE = 9999.99F;
    append_log_line(draft, table.c_str());
    EXPECT_EQ(read_bytes(path("MEMBERS.LOG")),
              "*** 01/15/96 JOHN SMITH 12.50\n"
              "*** 01/15/96 MARY                 JONES                9999.99\n");
}

// The table and the log show the names in upper case whichever is written
// first, and the draft keeps them as the caller typed them.
TEST_F(TransactionLogTest, NamesShowInUpperCaseWhicheverIsWrittenFirst) {
    draft.FIRST_NAME = "Mary";
    draft.LAST_NAME = "o'neil";
    std::string table = path("MEMBERS");
    append_log_line(draft, table.c_str());
    append_member_record(draft, session, table.c_str());
    EXPECT_EQ(read_bytes(path("MEMBERS.LOG")), "*** 01/15/96 MARY O'NEIL 12.50\n");
    const std::string dbf = read_bytes(path("MEMBERS.dbf"));
    // The table pads the first name to 20 characters, so MARY is followed by 16 blanks, while the
    // log puts one blank between the names.
    EXPECT_NE(dbf.find("MARY                O'NEIL"), std::string::npos);
    EXPECT_EQ(draft.FIRST_NAME, "Mary");
    EXPECT_EQ(draft.LAST_NAME, "o'neil");
}

TEST_F(TransactionLogTest, TheLogSitsBesideTheTable) {
    std::filesystem::create_directories(path("bills"));
    // Backslashes and the upper-case BILLS must still lead to the existing directory bills, for
    // the table and the log alike.
    std::string table = dir + "\\BILLS\\MEMBERS";
    site.member_table_name = table;
    append_member_record(draft, session, table.c_str());
    append_log_line(draft, table.c_str());
    EXPECT_TRUE(std::filesystem::exists(path("bills/MEMBERS.dbf")));
    EXPECT_EQ(read_bytes(path("bills/MEMBERS.LOG")), "*** 01/15/96 JOHN SMITH 12.50\n");
}

TEST_F(TransactionLogTest, TheLogIsReadableByItsOwnerOnly) {
    // With the process mask cleared, the mode found is the one the log code itself asks for. The
    // old mask is restored before the check.
    mode_t old = umask(0);
    append_log_line(draft, path("MEMBERS").c_str());
    umask(old);
    EXPECT_EQ(file_mode(path("MEMBERS.LOG")), 0600u);
}

// Not stored, and the outcome says so, naming the file and the call that
// failed: the run goes on and tells the sysop.
TEST_F(TransactionLogTest, AnUnwritableLogIsIgnored) {
    const RecordOutcome outcome = append_log_line(draft, path("NO/SUCH/MEMBERS").c_str());
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.path, path("NO/SUCH/MEMBERS.LOG"));
    EXPECT_EQ(outcome.reason, "No such file or directory (open)");
    EXPECT_FALSE(std::filesystem::exists(path("NO")));
}

TEST_F(TransactionLogTest, TheMarkerHoldsTheAmountAlone) {
    session.bbs_directory = dir;
    write_success_marker(draft, session.bbs_directory.c_str());
    EXPECT_EQ(read_bytes(path("SUCCESS.QLD")), "12.50");
    // An earlier marker is emptied first.
    draft.TOTAL_DUE = 5.0F;
    // Writing 5.00 over 12.50 without emptying the file would leave 5.000. The trailing slash must
    // lead to the same file.
    write_success_marker(draft, (dir + "/").c_str());
    EXPECT_EQ(read_bytes(path("SUCCESS.QLD")), "5.00");
}

TEST_F(TransactionLogTest, DeletingTheMarker) {
    write_bytes(path("success.qld"), "12.50");  // the BBS may spell it in lower case
    delete_success_marker(dir.c_str());
    EXPECT_FALSE(std::filesystem::exists(path("success.qld")));
    delete_success_marker(dir.c_str());  // a missing marker is no error
    EXPECT_FALSE(std::filesystem::exists(path("SUCCESS.QLD")));
}

}  // namespace
}  // namespace quill::testing
