/*
 * Tests the low-level dBASE table functions on a small four-column table, both byte by byte and
 * through an independent reader. An append runs in a fixed order: reserve a record number, which
 * holds the table's header against other nodes, write the record, then flush, which publishes the
 * new count and lets the header go. Several handles on the same file play the part of several
 * nodes. Waiting is measured on the fixture's clock and idle counter, so the bounded waits can be
 * checked exactly.
 */
#include "records/dbase_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dbf_reader.h"
#include "records_fixture.h"

namespace quill::testing {
namespace {

// One column of each type used here: name, type, width and decimals. small_values() fills its
// values in this same order.
const FieldDescriptor SMALL[] = {
    {"NAME", 'C', 5, 0},
    {"AMOUNT", 'N', 7, 2},
    {"PAID", 'L', 1, 0},
    {"DUE", 'D', 8, 0},
};
constexpr int SMALL_COUNT = 4;
// A fixed part of 32 bytes, 32 bytes for each column and one terminator byte: 161 in all.
constexpr std::size_t SMALL_HEADER = 32 + 4 * 32 + 1;
// The deletion mark comes first, then the column widths without separators: 22 bytes.
constexpr std::size_t SMALL_RECORD = 1 + 5 + 7 + 1 + 8;

std::vector<TableValue> small_values(const char* name, double amount) {
    // A value sets just the member that suits its column's type: text for C, number for N, logical
    // for L and date for D. The others keep their defaults.
    std::vector<TableValue> v(SMALL_COUNT);
    v[0].text = name;
    v[1].number = amount;
    v[2].logical = 'T';
    v[3].date = CalendarDate{2027, 2, 28};
    return v;
}

class DbaseTableTest : public RecordsTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, because path() below depends on it.
        RecordsTest::SetUp();
        name = path("SMALL");
        ASSERT_EQ(table_create(SMALL_COUNT, SMALL, name.c_str()), 0);
    }

    // One whole append as the member table does it.
    void append(const char* text, double amount) {
        // The number is reserved before the record is locked, since the lock needs to know which
        // record it is for. Results are not checked here; the callers judge the append by the file
        // it leaves. Closing at the end means that successive calls behave like separate nodes.
        TableHandle t = table_open(name.c_str());
        int32_t n = table_new_record_number(t);
        table_lock_record(t, n);
        auto v = small_values(text, amount);
        table_put_record(t, v.data(), SMALL_COUNT, n);
        table_unlock_record(t, n);
        table_flush(t);
        table_close(t);
    }

    std::string file() const { return read_bytes(name + ".dbf"); }
    unsigned count() const {
        // Reads the low 16 bits of the count, which is enough for the few records made here. The
        // casts keep bytes of 0x80 and above from turning negative.
        std::string f = file();
        return static_cast<unsigned char>(f[4]) | static_cast<unsigned char>(f[5]) << 8;
    }

    std::string name;
};

// A dot counts as the start of an extension only in the last component, so the dots in bbs.d and
// BILLS.X survive. Both slash and backslash end a directory, and an extension that is already
// there is replaced, not added to.
TEST(TableFileName, TheLastComponentGetsTheDbfExtension) {
    EXPECT_EQ(table_file_name("MEMBERS"), "MEMBERS.dbf");
    EXPECT_EQ(table_file_name("MEMBERS.OLD"), "MEMBERS.dbf");
    EXPECT_EQ(table_file_name("MEMBERS.dbf"), "MEMBERS.dbf");
    EXPECT_EQ(table_file_name("/srv/bbs.d/MEMBERS"), "/srv/bbs.d/MEMBERS.dbf");
    EXPECT_EQ(table_file_name("C:\\BILLS.X\\MEMBERS"), "C:\\BILLS.X\\MEMBERS.dbf");
}

TEST_F(DbaseTableTest, AnEmptyTableIsValid) {
    std::string f = file();
    ASSERT_EQ(f.size(), SMALL_HEADER + 1);
    // The terminator is the header's last byte, offset 160, and the end-of-file mark follows
    // directly at 161 because there are no records between them.
    EXPECT_EQ(f[SMALL_HEADER - 1], 0x0D);
    EXPECT_EQ(f[SMALL_HEADER], 0x1A);
    DbfReadBack back = read_with_dbfread(name + ".dbf", dir);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.count, 0);
    EXPECT_EQ(back.fields.size(), 4u);
}

TEST_F(DbaseTableTest, BadDescriptionsCreateNothing) {
    // 256 columns is one more than the limit. The last line of the test creates the table from the
    // first 255 of the same columns, so it is the count that was refused, and repeated names are
    // accepted.
    std::vector<FieldDescriptor> many(256, FieldDescriptor{"F", 'C', 1, 0});
    const FieldDescriptor no_name[] = {{"", 'C', 1, 0}};
    const FieldDescriptor bad_type[] = {{"MEMO", 'M', 10, 0}};
    // A date is stored as eight digits, so a width of 6 cannot hold one.
    const FieldDescriptor bad_date[] = {{"WHEN", 'D', 6, 0}};
    std::string other = path("OTHER");
    EXPECT_NE(table_create(0, SMALL, other.c_str()), 0);
    EXPECT_NE(table_create(256, many.data(), other.c_str()), 0);
    // A name of 11 characters fills the whole array: no terminating zero.
    FieldDescriptor unterminated{"", 'C', 1, 0};
    // memcpy() is used because a string initializer of this length would not fit with its
    // terminator. The longest valid name therefore has ten characters.
    std::memcpy(unterminated.name, "ELEVENCHARS", 11);
    EXPECT_NE(table_create(1, &unterminated, other.c_str()), 0);
    EXPECT_NE(table_create(1, no_name, other.c_str()), 0);
    EXPECT_NE(table_create(1, bad_type, other.c_str()), 0);
    EXPECT_NE(table_create(1, bad_date, other.c_str()), 0);
    // All the refused calls used this one name, so a single check covers them.
    EXPECT_FALSE(std::filesystem::exists(other + ".dbf"));
    EXPECT_EQ(table_create(255, many.data(), other.c_str()), 0);
}

TEST_F(DbaseTableTest, NumbersAreRightAlignedWithTheirDecimals) {
    const FieldDescriptor numbers[] = {{"A", 'N', 7, 2}, {"B", 'N', 6, 0}, {"C", 'N', 1, 0},
                                       {"D", 'N', 7, 2}, {"E", 'N', 6, 0}, {"F", 'N', 7, 2}};
    std::string n_name = path("NUMBERS");
    ASSERT_EQ(table_create(6, numbers, n_name.c_str()), 0);
    std::vector<TableValue> v(6);
    v[0].number = 12.5;
    v[1].number = 42;
    v[2].number = 3;
    // Needs nine characters in a column of seven. The text is cut on the right, which gives
    // "123456." and neither an error nor a row of asterisks.
    v[3].number = 123456.78;
    v[4].number = -5;
    v[5].number = 0.005;  // rounds as printf rounds
    TableHandle t = table_open(n_name.c_str());
    int32_t n = table_new_record_number(t);
    ASSERT_EQ(table_put_record(t, v.data(), 6, n), 0);
    table_flush(t);
    table_close(t);
    std::string f = read_bytes(n_name + ".dbf");
    // The record starts after a header of 32 + 6 * 32 + 1 = 225 bytes. The first expected blank is
    // the mark of a live record, and the columns follow with no gaps.
    EXPECT_EQ(f.substr(32 + 6 * 32 + 1, 1 + 7 + 6 + 1 + 7 + 6 + 7),
              " "
              "  12.50"
              "    42"
              "3"
              "123456."
              "    -5"
              "   0.01");
}

TEST_F(DbaseTableTest, RecordsReadBack) {
    append("ABCDEFG", 7.25);
    append("Z", 0);
    DbfReadBack back = read_with_dbfread(name + ".dbf", dir);
    ASSERT_TRUE(back.ok) << back.error;
    ASSERT_EQ(back.records.size(), 2u);
    // Seven characters went into a column of five, so the last two are dropped.
    EXPECT_EQ(back.records[0].at("NAME"), "ABCDE");
    EXPECT_EQ(back.records[0].at("AMOUNT"), "7.25");
    EXPECT_EQ(back.records[0].at("PAID"), "True");
    EXPECT_EQ(back.records[0].at("DUE"), "2027-02-28");
    EXPECT_EQ(back.records[1].at("NAME"), "Z");
    std::string f = file();
    EXPECT_EQ(f.size(), SMALL_HEADER + 2 * SMALL_RECORD + 1);
    EXPECT_EQ(f.back(), 0x1A);
}

TEST_F(DbaseTableTest, FlushStampsTodaysDate) {
    clock_.base = LocalTime{2031, 7, 9, 8, 0, 0};
    append("A", 1);
    std::string f = file();
    // The year is stored as an offset from 1900: 2031 gives 131. That is above 127, so the byte
    // must be read as unsigned.
    EXPECT_EQ(static_cast<unsigned char>(f[1]), 131);
    EXPECT_EQ(f[2], 7);
    EXPECT_EQ(f[3], 9);
}

TEST_F(DbaseTableTest, ANodeWaitsForTheHeaderOfAnotherNodeForABoundedTime) {
    TableHandle first = table_open(name.c_str());
    TableHandle second = table_open(name.c_str());
    // From here until its flush the first handle holds the header.
    ASSERT_EQ(table_new_record_number(first), 1);

    int64_t start = clock_.monotonic_ms();
    // Zero means that no number was given; real record numbers start at 1.
    EXPECT_EQ(table_new_record_number(second), 0);
    EXPECT_GE(clock_.monotonic_ms() - start, TABLE_HEADER_WAIT_MS);
    EXPECT_LE(clock_.monotonic_ms() - start, TABLE_HEADER_WAIT_MS + 100);
    EXPECT_GT(idle.waits, 10);  // it waited in steps, not in a loop of its own
    // Without a number the second node writes nothing.
    auto v = small_values("LOST", 1);
    // Number 1 is reserved, but by the other handle. A reservation counts only for the handle that
    // made it.
    EXPECT_NE(table_put_record(second, v.data(), SMALL_COUNT, 1), 0);

    auto w = small_values("FIRST", 1);
    ASSERT_EQ(table_put_record(first, w.data(), SMALL_COUNT, 1), 0);
    ASSERT_EQ(table_flush(first), 0);
    // The second node now sees the first node's record and takes the next number.
    EXPECT_EQ(table_new_record_number(second), 2);
    ASSERT_EQ(table_put_record(second, v.data(), SMALL_COUNT, 2), 0);
    ASSERT_EQ(table_flush(second), 0);
    table_close(first);
    table_close(second);
    EXPECT_EQ(count(), 2u);
    // Six characters cover the deletion mark and the five-character name.
    EXPECT_EQ(file().substr(SMALL_HEADER, 6), " FIRST");
    EXPECT_EQ(file().substr(SMALL_HEADER + SMALL_RECORD, 6), " LOST ");
}

// Checking an append takes the header as an append would, waits for another
// node the same bounded time, and leaves the file and its lock as they were.
TEST_F(DbaseTableTest, CheckingAnAppendLocksTheHeaderAndWritesNothing) {
    append("A", 1);
    const std::string before = file();
    TableHandle checker = table_open(name.c_str());
    ASSERT_EQ(table_check_append(checker), 0) << checker.error;
    EXPECT_EQ(file(), before);
    // The lock is released: a node appends at once.
    TableHandle node = table_open(name.c_str());
    ASSERT_EQ(table_new_record_number(node), 2);
    // Neither the append, the check nor this reservation had to wait, so the check had let go of
    // the header before it returned.
    EXPECT_EQ(idle.waits, 0);

    // While that node holds the header, the check waits for it and says why.
    const int64_t start = clock_.monotonic_ms();
    EXPECT_NE(table_check_append(checker), 0);
    EXPECT_GE(clock_.monotonic_ms() - start, TABLE_HEADER_WAIT_MS);
    EXPECT_NE(checker.error.find("held its header"), std::string::npos) << checker.error;
    auto v = small_values("B", 2);
    // The node's reservation is untouched by the failed check and can still be completed.
    ASSERT_EQ(table_put_record(node, v.data(), SMALL_COUNT, 2), 0);
    ASSERT_EQ(table_flush(node), 0);
    table_close(node);
    EXPECT_EQ(count(), 2u);
    table_close(checker);

    // A file shorter than its count is refused, as an append would refuse it.
    std::filesystem::resize_file(name + ".dbf", SMALL_HEADER + SMALL_RECORD);
    TableHandle shortened = table_open(name.c_str());
    EXPECT_NE(table_check_append(shortened), 0);
    EXPECT_NE(shortened.error.find("shorter than the 2 records"), std::string::npos)
        << shortened.error;
    table_close(shortened);
}

TEST_F(DbaseTableTest, TheRecordLockDoesNotWait) {
    TableHandle first = table_open(name.c_str());
    TableHandle second = table_open(name.c_str());
    int32_t n = table_new_record_number(first);
    ASSERT_EQ(table_lock_record(first, n), 0);
    // The result 1 is kept apart from other failures so that a caller can tell a busy record from
    // an error.
    EXPECT_EQ(table_lock_record(second, n), 1);  // busy, not a failure
    EXPECT_EQ(idle.waits, 0);
    // The lock can be taken on a record that is not in the file yet, which an append relies on: it
    // locks its new record before writing it.
    EXPECT_EQ(table_lock_record(second, n + 1), 0);  // other records are free
    ASSERT_EQ(table_unlock_record(first, n), 0);
    EXPECT_EQ(table_lock_record(second, n), 0);
    table_close(first);
    table_close(second);
}

TEST_F(DbaseTableTest, ARecordThatWasNotWrittenIsNotCounted) {
    TableHandle t = table_open(name.c_str());
    int32_t n = table_new_record_number(t);
    ASSERT_EQ(n, 1);
    auto v = small_values("X", 1);
    EXPECT_NE(table_put_record(t, v.data(), SMALL_COUNT - 1, n), 0);  // wrong value count
    // Flushing after a failed write must not raise the count. Otherwise the header would promise a
    // record that the file does not hold.
    EXPECT_NE(table_flush(t), 0);  // the append failed, and says so
    table_close(t);
    EXPECT_EQ(count(), 0u);
    EXPECT_EQ(file().size(), SMALL_HEADER + 1);
    // This succeeds because the failed append no longer holds the header; it takes number 1, which
    // was never used up.
    append("NEXT", 2);
    EXPECT_EQ(count(), 1u);
}

// A table a run made and could not fill goes again, but only while it is
// empty, still under its name, and no other node is appending to it; a node
// that opened it before it went finds out instead of appending to a file
// nobody can see.
TEST_F(DbaseTableTest, OnlyAnEmptyTableNobodyAppendsToIsRemoved) {
    const std::string file_path = name + ".dbf";
    {
        append("ONE", 1);  // holds a record: stays
        TableHandle t = table_open(name.c_str());
        EXPECT_FALSE(table_remove_empty(t, name.c_str()));
        table_close(t);
        EXPECT_TRUE(std::filesystem::exists(file_path));
    }
    std::filesystem::remove(file_path);
    ASSERT_EQ(table_create(SMALL_COUNT, SMALL, name.c_str()), 0);
    {
        TableHandle mine = table_open(name.c_str());
        TableHandle other = table_open(name.c_str());
        ASSERT_EQ(table_new_record_number(other), 1);  // another node is appending
        // The table is still empty at this point, so it is the other handle's hold on the header
        // that prevents the removal.
        EXPECT_FALSE(table_remove_empty(mine, name.c_str()));
        EXPECT_TRUE(std::filesystem::exists(file_path));
        table_cancel_reservation(other);
        EXPECT_EQ(file().size(), SMALL_HEADER + 1);  // a cancelled reservation wrote nothing

        EXPECT_TRUE(table_remove_empty(mine, name.c_str()));
        EXPECT_FALSE(std::filesystem::exists(file_path));
        // The other handle still refers to the removed file, which Linux keeps until it is closed.
        // The removed flag tells this case from a header that was merely busy.
        EXPECT_EQ(table_new_record_number(other), 0);
        EXPECT_TRUE(other.removed);
        table_close(mine);
        table_close(other);
    }
    {
        // Another file under the name since: not the handle's, so it stays.
        ASSERT_EQ(table_create(SMALL_COUNT, SMALL, name.c_str()), 0);
        // This handle keeps the first file open while its name passes to a second one. Both are
        // empty, so only comparing the open file with the one now under the name can tell them
        // apart.
        TableHandle old = table_open(name.c_str());
        std::filesystem::remove(file_path);
        ASSERT_EQ(table_create(SMALL_COUNT, SMALL, name.c_str()), 0);
        EXPECT_FALSE(table_remove_empty(old, name.c_str()));
        EXPECT_TRUE(std::filesystem::exists(file_path));
        table_close(old);
    }
}

TEST_F(DbaseTableTest, RecordNumbersOutsideTheTableAreRefused) {
    append("ONE", 1);
    TableHandle t = table_open(name.c_str());
    auto v = small_values("X", 1);
    EXPECT_NE(table_put_record(t, v.data(), SMALL_COUNT, 0), 0);
    // With one record in the table, 2 is the next free number, but it can be written only after
    // table_new_record_number() has handed it out.
    EXPECT_NE(table_put_record(t, v.data(), SMALL_COUNT, 2), 0);  // not reserved
    EXPECT_NE(table_lock_record(t, 0), 0);
    table_close(t);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(file().size(), SMALL_HEADER + SMALL_RECORD + 1);
}

TEST_F(DbaseTableTest, OpeningRefusesWhatIsNoTable) {
    // Apart from the first two, the cases are a good table with one detail changed: the version
    // byte, the 0x0D that ends the header, or the low byte of the record length at offset 10,
    // which no longer equals 22.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", std::string("\x03\x7e\x0c\x16", 4)},
        {"other version", std::string(1, '\x04') + file().substr(1)},
        {"no terminator", file().substr(0, SMALL_HEADER - 1) + " "},
        {"record length not the widths", file().substr(0, 10) + '\x07' + file().substr(11)},
    };
    for (const Case& c : cases) {
        write_bytes(path("BAD.dbf"), c.bytes);
        TableHandle t = table_open(path("BAD").c_str());
        EXPECT_FALSE(t.is_open()) << c.what;
        // Closing is also done on a handle that never opened, so table_close() has to accept one.
        table_close(t);
    }
    TableHandle good = table_open(name.c_str());
    EXPECT_TRUE(good.is_open());
    EXPECT_EQ(good.fields.size(), 4u);
    EXPECT_STREQ(good.fields[1].name, "AMOUNT");
    table_close(good);
}

}  // namespace
}  // namespace quill::testing
