/*
 * Stores member drafts through append_member_record and checks the bytes of the resulting .dbf
 * file against a layout written out here by hand. The expected offsets come from that separate
 * column list, so a change in the store's own field table shows up as a failure instead of moving
 * the expectations with it. The fixture sets up a filled-in draft and session in a scratch
 * directory; a test alters a few fields, appends, reads the file back and looks up columns by
 * record number. One test hands the file to a separate dBASE reader, and the last ones cover file
 * names, permissions and files that must stay as they are.
 */
#include "records/member_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dbf_reader.h"
#include "records_fixture.h"

namespace quill::testing {
namespace {

// One expected column. The widths also fix where the later columns start, so the order of COLUMNS
// matters as much as its values.
struct Column {
    const char* name;
    char type;
    int width;
    int decimals;
};

// The member table's layout as the billing side expects it.
const Column COLUMNS[] = {
    {"USER_ID", 'N', 6, 0},     {"FIRST_NAME", 'C', 20, 0}, {"LAST_NAME", 'C', 20, 0},
    {"ENTRY_DATE", 'D', 8, 0},  {"BIRTHDATE", 'D', 8, 0},   {"SEC_LEVEL", 'N', 6, 0},
    {"SECLEV_STR", 'C', 10, 0}, {"BILLED_YET", 'L', 1, 0},  {"BILL_CYCLE", 'N', 1, 0},
    {"ADDRESS", 'C', 40, 0},    {"ADDRESS2", 'C', 40, 0},   {"CITY", 'C', 30, 0},
    {"STATE", 'C', 3, 0},       {"ZIPCODE", 'C', 10, 0},    {"HPHONE", 'C', 15, 0},
    {"WPHONE", 'C', 15, 0},     {"COMPANY", 'C', 40, 0},    {"PMT_TYPE", 'N', 1, 0},
    {"TOTAL_DUE", 'N', 7, 2},   {"FIRST_BILL", 'N', 7, 2},  {"ADDMEMBERS", 'N', 1, 0},
    {"CC_TYPE", 'C', 2, 0},     {"CC_NO", 'C', 19, 0},      {"CC_EXP", 'C', 5, 0},
    {"CC_NAMEON", 'C', 45, 0},  {"CK_ACCT", 'C', 1, 0},     {"CK_F_NAME2", 'C', 20, 0},
    {"CK_L_NAME2", 'C', 20, 0}, {"CK_COMPANY", 'C', 40, 0}, {"CK_AUTHNAM", 'C', 40, 0},
    {"CK_CK_NO", 'C', 6, 0},    {"CK_ROUTING", 'C', 9, 0},  {"CK_ACCTNO", 'C', 18, 0},
    {"CK_MEMO", 'C', 40, 0},    {"CK_DLNO", 'C', 28, 0},    {"CK_SSNO", 'C', 9, 0},
};
// 32 bytes of file header, 36 column descriptors of 32 bytes and the 0x0D that ends them: 32 +
// 1152 + 1 = 1185.
constexpr std::size_t HEADER_LENGTH = 1185;
// One deletion flag byte plus the column widths, which add up to 591.
constexpr std::size_t RECORD_LENGTH = 592;

// Low byte first. The casts keep a byte above 0x7F from being sign-extended where char is signed:
// 1185 is stored as A1 04, read as 161 + 4 * 256.
unsigned le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

unsigned le32(const std::string& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}

// The raw text of one column of record n (1-based), found through the
// layout above rather than the code under test.
std::string raw_field(const std::string& file, int n, const std::string& column) {
    // The last + 1 steps over the deletion flag. Record 1 has its first column at 1186, record 2
    // at 1185 + 592 + 1 = 1778; the loop then adds the widths of the columns passed, so FIRST_NAME
    // of record 1 is at 1186 + 6 = 1192.
    std::size_t offset = HEADER_LENGTH + (n - 1) * RECORD_LENGTH + 1;
    for (const Column& c : COLUMNS) {
        if (column == c.name) return file.substr(offset, c.width);
        offset += c.width;
    }
    // A misspelt column name fails the test here but does not stop it; the empty text is returned
    // just so that the caller can go on.
    ADD_FAILURE() << "no column " << column;
    return "";
}

// The text must be no longer than the width, as the subtraction is unsigned and would wrap round.
std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
}

class MemberTableTest : public RecordsTest {
protected:
    void SetUp() override {
        // Goes first because path() builds on the scratch directory made there.
        RecordsTest::SetUp();
        table = path("MEMBERS");
        // Appears as USER_ID, except in local mode, which writes 0.
        session.user_record_number = 42;
        // Names are in lower and mixed case so that the tests can see the store turn them into
        // capitals in the file while the draft keeps them as typed.
        draft.FIRST_NAME = "john";
        draft.LAST_NAME = "Smith";
        draft.ENTRY_DATE = CalendarDate{2026, 12, 22};
        draft.BIRTHDATE = "12/31/61";
        draft.SEC_LEVEL = 20;
        draft.SECLEV_STR = "REGULAR";
        draft.ADDRESS = "12 MAIN ST";
        draft.ADDRESS2 = "APT 4";
        draft.CITY = "SPRINGFIELD";
        draft.STATE = "CA";
        draft.ZIPCODE = "93001";
        draft.HPHONE = "805-379-9271";
        draft.WPHONE = "805-555-1212";
        draft.COMPANY = "ACME TOOLS";
        draft.TOTAL_DUE = 12.5F;
        draft.CK_ACCT = 'C';
        // Filled in although CK_ACCT is 'C', so that a test can show the company being left blank
        // for a personal account and written once the type is 'B'.
        draft.CK_COMPANY = "ACME TOOLS";
        draft.CK_F_NAME2 = "JANE";
        draft.CK_L_NAME2 = "SMITH";
        draft.CK_CK_NO = "1234";
        draft.CK_ROUTING = "123456789";
        draft.CK_ACCTNO = "987654321";
        draft.CK_DLNO = "CAB1234567";
        draft.CK_SSNO = "123456789";
    }

    std::string dbf() const { return table + ".dbf"; }

    std::string table;
};

TEST_F(MemberTableTest, FirstDraftCreatesTheTableWithOneRecord) {
    append_member_record(draft, session, table.c_str());
    std::string f = read_bytes(dbf());
    // An ASSERT, since the checks below index straight into the bytes. The extra byte is the 0x1A
    // end mark: 1185 + 592 + 1 = 1778.
    ASSERT_EQ(f.size(), HEADER_LENGTH + RECORD_LENGTH + 1);

    EXPECT_EQ(f[0], 0x03);
    EXPECT_EQ(static_cast<unsigned char>(f[1]), 126);  // 2026 - 1900
    EXPECT_EQ(f[2], 12);
    EXPECT_EQ(f[3], 22);
    EXPECT_EQ(le32(f, 4), 1u);
    EXPECT_EQ(le16(f, 8), HEADER_LENGTH);
    EXPECT_EQ(le16(f, 10), RECORD_LENGTH);
    EXPECT_EQ(f.substr(12, 20), std::string(20, '\0'));
    // Descriptor i starts at 32 + i * 32, so the last one (i = 35) ends at 1184, just before the
    // 0x0D. A name takes 11 bytes filled up with NULs, and the longest here has 10 characters,
    // which leaves room for at least one.
    for (std::size_t i = 0; i < std::size(COLUMNS); ++i) {
        SCOPED_TRACE(COLUMNS[i].name);
        std::string d = f.substr(32 + i * 32, 32);
        std::string name(COLUMNS[i].name);
        EXPECT_EQ(d.substr(0, 11), name + std::string(11 - name.size(), '\0'));
        EXPECT_EQ(d[11], COLUMNS[i].type);
        EXPECT_EQ(d.substr(12, 4), std::string(4, '\0'));
        EXPECT_EQ(static_cast<unsigned char>(d[16]), COLUMNS[i].width);
        EXPECT_EQ(static_cast<unsigned char>(d[17]), COLUMNS[i].decimals);
        EXPECT_EQ(d.substr(18), std::string(14, '\0'));
    }
    EXPECT_EQ(f[HEADER_LENGTH - 1], 0x0D);
    EXPECT_EQ(f[HEADER_LENGTH], ' ');  // live record
    EXPECT_EQ(f.back(), 0x1A);

    // Raw column text: numbers stand at the right with blanks before them, texts at the left with
    // blanks after. 12.5 in a column of 7 with 2 decimals becomes two blanks and 12.50.
    struct Expected {
        const char* column;
        std::string raw;
    } expected[] = {
        {"USER_ID", "    42"},
        {"FIRST_NAME", padded("JOHN", 20)},
        {"LAST_NAME", padded("SMITH", 20)},
        {"ENTRY_DATE", "20261222"},
        {"BIRTHDATE", "19611231"},
        {"SEC_LEVEL", "    20"},
        {"SECLEV_STR", padded("REGULAR", 10)},
        {"BILLED_YET", "F"},
        {"BILL_CYCLE", "0"},
        {"STATE", "CA "},
        {"HPHONE", padded("805-379-9271", 15)},
        {"COMPANY", padded("ACME TOOLS", 40)},
        {"PMT_TYPE", "3"},
        {"TOTAL_DUE", "  12.50"},
        {"FIRST_BILL", "   0.00"},
        {"ADDMEMBERS", "0"},
        {"CC_TYPE", "  "},
        {"CC_NO", std::string(19, ' ')},
        {"CC_EXP", "     "},
        {"CC_NAMEON", std::string(45, ' ')},
        {"CK_ACCT", "C"},
        {"CK_COMPANY", std::string(40, ' ')},  // personal account
        {"CK_AUTHNAM", std::string(40, ' ')},
        {"CK_CK_NO", "1234  "},
        {"CK_MEMO", std::string(40, ' ')},
        {"CK_SSNO", "123456789"},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(raw_field(f, 1, e.column), e.raw) << e.column;

    // The store changes nothing in the draft: the names stay as typed.
    EXPECT_EQ(draft.FIRST_NAME, "john");
    EXPECT_EQ(draft.LAST_NAME, "Smith");
}

// Checks the table with a reader that shares no code with the helpers above. It returns parsed
// values, not raw text, so blanks are gone, 12.50 reads as 12.5 and an empty date as None.
TEST_F(MemberTableTest, AnotherDBaseReaderReadsTheTable) {
    append_member_record(draft, session, table.c_str());
    draft.FIRST_NAME = "Mary";
    draft.BIRTHDATE = "";
    draft.CK_ACCT = 'B';
    // Fills the column of 7 characters exactly, with no blank left in front.
    draft.TOTAL_DUE = 9999.99F;
    append_member_record(draft, session, table.c_str());

    DbfReadBack back = read_with_dbfread(dbf(), dir);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.count, 2);
    ASSERT_EQ(back.fields.size(), std::size(COLUMNS));
    for (std::size_t i = 0; i < std::size(COLUMNS); ++i) {
        const Column& c = COLUMNS[i];
        EXPECT_EQ(back.fields[i], std::string(c.name) + " " + c.type + " " +
                                      std::to_string(c.width) + " " + std::to_string(c.decimals));
    }
    ASSERT_EQ(back.records.size(), 2u);
    const auto& first = back.records[0];
    EXPECT_EQ(first.at("USER_ID"), "42");
    EXPECT_EQ(first.at("FIRST_NAME"), "JOHN");
    EXPECT_EQ(first.at("ENTRY_DATE"), "2026-12-22");
    EXPECT_EQ(first.at("BIRTHDATE"), "1961-12-31");
    EXPECT_EQ(first.at("BILLED_YET"), "False");
    EXPECT_EQ(first.at("TOTAL_DUE"), "12.5");
    EXPECT_EQ(first.at("FIRST_BILL"), "0.0");
    EXPECT_EQ(first.at("PMT_TYPE"), "3");
    EXPECT_EQ(first.at("CK_COMPANY"), "");
    EXPECT_EQ(first.at("CK_ROUTING"), "123456789");
    const auto& second = back.records[1];
    EXPECT_EQ(second.at("FIRST_NAME"), "MARY");
    EXPECT_EQ(second.at("BIRTHDATE"), "None");
    EXPECT_EQ(second.at("CK_ACCT"), "B");
    EXPECT_EQ(second.at("CK_COMPANY"), "ACME TOOLS");
    EXPECT_EQ(second.at("TOTAL_DUE"), "9999.99");
}

TEST_F(MemberTableTest, LaterDraftsAppendAndKeepTheEarlierRecords) {
    append_member_record(draft, session, table.c_str());
    std::string before = read_bytes(dbf());
    draft.CK_CK_NO = "5678";
    append_member_record(draft, session, table.c_str());
    std::string f = read_bytes(dbf());
    // The file grows by one record length, not by one more byte: the second record starts where
    // the old end mark stood, and a new mark follows it.
    ASSERT_EQ(f.size(), HEADER_LENGTH + 2 * RECORD_LENGTH + 1);
    EXPECT_EQ(le32(f, 4), 2u);
    // Compares just the first record, because the header's record count has changed.
    EXPECT_EQ(f.substr(HEADER_LENGTH, RECORD_LENGTH), before.substr(HEADER_LENGTH, RECORD_LENGTH));
    EXPECT_EQ(raw_field(f, 2, "CK_CK_NO"), "5678  ");
    EXPECT_EQ(f.back(), 0x1A);
}

// The session still holds user number 42 here, so the 0 in the file comes from local mode and not
// from a missing number.
TEST_F(MemberTableTest, LocalModeWritesUserIdZeroAndBusinessWritesTheCompany) {
    session.local_mode = true;
    draft.CK_ACCT = 'B';
    append_member_record(draft, session, table.c_str());
    std::string f = read_bytes(dbf());
    EXPECT_EQ(raw_field(f, 1, "USER_ID"), "     0");
    EXPECT_EQ(raw_field(f, 1, "CK_ACCT"), "B");
    EXPECT_EQ(raw_field(f, 1, "CK_COMPANY"), padded("ACME TOOLS", 40));
}

TEST_F(MemberTableTest, DraftDatesBecomeTableDates) {
    // Today is 22 December 2026: a two-digit year is read within the last
    // hundred years.
    struct Case {
        const char* text;
        CalendarDate full;
        const char* raw;
    } cases[] = {
        {"12/31/61", {}, "19611231"},
        {"01/15/01", {}, "20010115"},  // not 1901
        {"12/22/26", {}, "20261222"},  // today
        {"12/23/26", {}, "19261223"},  // would be tomorrow
        {"1/5/1999", {}, "19990105"},  // a four-digit year as it stands
        {"", {}, "        "},
        {"        ", {}, "        "},
        {"  /  /  ", {}, "        "},
        {"02/30/61", {}, "        "},  // no such day
        {"13/01/61", {}, "        "},
        // The full date from the BBS's day count wins while the text shows it.
        {"06/05/79", {2079, 6, 5}, "20790605"},
        {"01/15/61", {1961, 1, 15}, "19610115"},
        {"01/16/61", {1961, 1, 15}, "19610116"},  // text changed since: the text counts
    };
    // All cases go into the same table, so the case count is also the number of the record to read
    // back.
    int n = 0;
    for (const Case& c : cases) {
        draft.BIRTHDATE = c.text;
        // Set for each case, empty ones included, because the draft is reused and would otherwise
        // carry the full date of the case before. For 06/05/79 the text alone would give 1979, as
        // 2079 lies after today; the matching full date makes it 2079.
        draft.BIRTHDATE_FULL = c.full;
        append_member_record(draft, session, table.c_str());
        ++n;
        EXPECT_EQ(raw_field(read_bytes(dbf()), n, "BIRTHDATE"), c.raw) << "'" << c.text << "'";
    }
}

TEST_F(MemberTableTest, EntryDateKeepsItsFullYear) {
    // A year after the test clock's 2026. Under the two-digit rule for birth dates, 31 would
    // become 1931; the entry date carries its full year and is written as it is.
    draft.ENTRY_DATE = CalendarDate{2031, 3, 4};
    append_member_record(draft, session, table.c_str());
    draft.ENTRY_DATE = CalendarDate{2026, 3, 4};
    append_member_record(draft, session, table.c_str());
    std::string f = read_bytes(dbf());
    EXPECT_EQ(raw_field(f, 1, "ENTRY_DATE"), "20310304");
    EXPECT_EQ(raw_field(f, 2, "ENTRY_DATE"), "20260304");
}

TEST_F(MemberTableTest, TextsAreCutOrKeptAsTheyStand) {
    draft.FIRST_NAME = "joe                 ";  // blank-filled by the form
    // Fills its column to the last character. ADDRESS2 is checked below as well, to show that
    // nothing spills over into the next column.
    draft.ADDRESS = std::string(40, 'A');
    // Two decimals make it 123456.78, nine characters for a column of seven, so the file holds
    // 123456. with the point as its last character.
    draft.TOTAL_DUE = 123456.78F;  // wider than the column: leftmost characters
    draft.CK_DLNO = "CA" + std::string(26, '9');
    append_member_record(draft, session, table.c_str());
    std::string f = read_bytes(dbf());
    EXPECT_EQ(raw_field(f, 1, "FIRST_NAME"), padded("JOE", 20));
    EXPECT_EQ(draft.FIRST_NAME, "joe                 ");
    EXPECT_EQ(raw_field(f, 1, "ADDRESS"), std::string(40, 'A'));
    EXPECT_EQ(raw_field(f, 1, "ADDRESS2"), padded("APT 4", 40));
    EXPECT_EQ(raw_field(f, 1, "TOTAL_DUE"), "123456.");
    EXPECT_EQ(raw_field(f, 1, "CK_DLNO"), "CA" + std::string(26, '9'));
}

TEST_F(MemberTableTest, ADosNameWithADirectoryFindsTheLinuxDirectory) {
    std::filesystem::create_directories(path("srv/bbs"));
    std::string dos_name = dir + "/SRV/BBS/MEMBERS";
    append_member_record(draft, session, dos_name.c_str());
    EXPECT_TRUE(std::filesystem::exists(path("srv/bbs/MEMBERS.dbf")));
    // The capital spelling must lead to the existing directory, not create a second tree beside
    // it.
    EXPECT_FALSE(std::filesystem::exists(path("SRV")));
    // The next run finds the same table.
    append_member_record(draft, session, (dir + "\\SRV\\BBS\\MEMBERS").c_str());
    // A count of 2 shows that the name with backslashes and the one with slashes reached the same
    // table.
    EXPECT_EQ(le32(read_bytes(path("srv/bbs/MEMBERS.dbf")), 4), 2u);
}

TEST_F(MemberTableTest, TableIsReadableByItsOwnerOnly) {
    // With no umask bits, the mode on file is what the store itself asked for. The umask belongs
    // to the whole process, so it is put back right after the append.
    mode_t old = umask(0);
    append_member_record(draft, session, table.c_str());
    umask(old);
    // file_mode gives 0xFFFF when the file cannot be read, so a table that was never made fails
    // here too.
    EXPECT_EQ(file_mode(dbf()), 0600u);
}

TEST_F(MemberTableTest, AFileThatIsNoTableStaysIntact) {
    std::string junk = "not a table, but somebody's file";
    write_bytes(dbf(), junk);
    const RecordOutcome outcome = append_member_record(draft, session, table.c_str());
    EXPECT_FALSE(outcome.ok);
    // The outcome names the file with its .dbf ending, although the caller passed the name without
    // it.
    EXPECT_EQ(outcome.path, dbf());
    EXPECT_NE(outcome.reason.find("is not a dBASE III table"), std::string::npos) << outcome.reason;
    EXPECT_EQ(read_bytes(dbf()), junk);
}

TEST_F(MemberTableTest, CreatingNeverReplacesAnExistingTable) {
    append_member_record(draft, session, table.c_str());
    std::string before = read_bytes(dbf());
    // table_create returns 0 on success; any other value is the refusal expected here.
    EXPECT_NE(table_create(MEMBER_FIELD_COUNT, MEMBER_FIELDS, table.c_str()), 0);
    EXPECT_EQ(read_bytes(dbf()), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "MEMBERS.dbf");  // no temporary left behind
}

TEST_F(MemberTableTest, FileMissing) {
    write_bytes(path("THERE.dbf"), "x");
    EXPECT_FALSE(file_missing(path("THERE.dbf").c_str()));
    EXPECT_FALSE(file_missing(path("there.DBF").c_str()));  // DOS names ignore case
    EXPECT_TRUE(file_missing(path("GONE.dbf").c_str()));
    // A path that runs through a regular file as if it were a directory counts as missing too.
    EXPECT_TRUE(file_missing(path("THERE.dbf/INSIDE.dbf").c_str()));
}

}  // namespace
}  // namespace quill::testing
