#include "records/dbase_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/member_table.h"
#include "records/table_verify.h"
#include "records_fixture.h"

namespace quill::testing {
namespace {

class DbaseReaderTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        name = path("MEMBERS");
        ASSERT_EQ(table_create(MEMBER_FIELD_COUNT, MEMBER_FIELDS, name.c_str()), 0);
    }

    // Reserves and writes the next record as a door does, short of the flush.
    TableHandle half_append(const char* last_name) {
        TableHandle t = table_open(name.c_str());
        const int32_t n = table_new_record_number(t);
        EXPECT_GT(n, 0) << t.error;
        MemberRecordValues record;
        record.values[2].text = last_name;
        EXPECT_EQ(table_put_record(t, record.values, MEMBER_FIELD_COUNT, n), 0) << t.error;
        return t;
    }
    void append(const char* last_name) {
        TableHandle t = half_append(last_name);
        ASSERT_EQ(table_flush(t), 0) << t.error;
        table_close(t);
    }

    TableSnapshot snapshot(int* waited = nullptr) {
        return take_table_snapshot(name + ".dbf", [waited]() {
            if (waited != nullptr) ++*waited;
        });
    }

    std::string name;
};

// The copy is taken between appends: while a node holds the header it waits
// the node's own bounded time, saying so once, and reads nothing; after the
// append it has the record whole, and it keeps no lock a node would wait for.
TEST_F(DbaseReaderTest, ASnapshotWaitsForAnAppendUnderWayAndTakesItWhole) {
    append("ABLE");
    TableHandle node = half_append("BAKER");
    int waited = 0;
    const int64_t start = clock_.monotonic_ms();
    TableSnapshot during = snapshot(&waited);
    EXPECT_FALSE(during.taken);
    EXPECT_TRUE(during.bytes.empty());
    EXPECT_GE(clock_.monotonic_ms() - start, TABLE_HEADER_WAIT_MS);
    EXPECT_EQ(waited, 1);
    EXPECT_NE(during.error.find("held its header for 10 seconds"), std::string::npos)
        << during.error;

    ASSERT_EQ(table_flush(node), 0) << node.error;
    table_close(node);
    TableSnapshot after = snapshot();
    ASSERT_TRUE(after.taken) << after.error;
    EXPECT_EQ(std::string(after.bytes.begin(), after.bytes.end()), read_bytes(name + ".dbf"));
    TableLayout layout;
    ASSERT_EQ(read_table_layout(after.bytes, layout), "");
    EXPECT_EQ(layout.record_count, 2u);
    EXPECT_EQ(
        shown_field_value(layout.columns[2].field,
                          &after.bytes[table_record_offset(layout, 2) + layout.columns[2].offset]),
        "BAKER");

    const int waits = idle.waits;
    append("CHARLIE");
    EXPECT_EQ(idle.waits, waits);
}

// What the writer leaves is what the verifier calls sound: an empty table, a
// door killed after writing its record but before the count (a note), and the
// next append over it.
TEST_F(DbaseReaderTest, TheWritersTablesAreSoundAtEveryStep) {
    auto verified = [this]() { return verify_table(snapshot().bytes); };
    TableVerification empty = verified();
    EXPECT_TRUE(empty.sound());
    EXPECT_TRUE(empty.member_layout);
    EXPECT_TRUE(empty.findings.empty());

    append("ABLE");
    TableHandle killed = half_append("TORN");
    table_close(killed);  // as a kill leaves it: the record on file, the count not raised
    TableVerification left = verified();
    EXPECT_TRUE(left.sound());
    ASSERT_EQ(left.findings.size(), 1u);
    EXPECT_FALSE(left.findings[0].problem);
    EXPECT_EQ(left.findings[0].offset, MEMBER_HEADER_LENGTH + MEMBER_RECORD_LENGTH);

    append("BAKER");
    TableVerification next = verified();
    EXPECT_TRUE(next.sound());
    EXPECT_TRUE(next.findings.empty());
    EXPECT_EQ(next.layout.record_count, 2u);
}

}  // namespace
}  // namespace quill::testing
