// Time to append one draft to the member table, on an empty table and on one
// that already holds 100,000 records: the append must not depend on the
// table's size. Usage: quill_append_bench [ROUNDS [RECORDS]] | --quick
// (--quick: 3 rounds on 1,000 records, a check that the bench still runs).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_run.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "records/dbase_table.h"
#include "records/member_table.h"

using namespace quill;

namespace {

DraftRecord a_draft() {
    DraftRecord draft;
    draft.FIRST_NAME = "JOHN";
    draft.LAST_NAME = "PUBLIC";
    draft.ADDRESS = "123 MAIN ST";
    draft.CITY = "SPRINGFIELD";
    draft.STATE = "IL";
    draft.ZIPCODE = "62701";
    draft.TOTAL_DUE = 12.5F;
    draft.ENTRY_DATE = CalendarDate{2026, 12, 22};
    draft.CK_ACCT = 'C';
    draft.CK_ROUTING = "031234560";
    draft.CK_ACCTNO = "987654321";
    return draft;
}

const DraftRecord DRAFT = a_draft();

// A local run: USER_ID 0.
DoorSession local_session() {
    DoorSession session;
    session.local_mode = true;
    return session;
}

const DoorSession SESSION = local_session();

// Grows a fresh table to `records` blank records by writing the file directly
// (appending them one by one would take minutes of disk flushes).
void grow_table(const std::string& base, uint32_t records) {
    std::string path = base + ".dbf";
    TableHandle t = table_open(path.c_str());
    uint16_t header = t.header_length;
    uint16_t length = t.record_length;
    table_close(t);
    int fd = ::open(path.c_str(), O_RDWR);
    std::vector<char> blank(static_cast<std::size_t>(length) * 1000, ' ');
    for (uint32_t done = 0; done < records; done += 1000)
        (void)!::pwrite(fd, blank.data(), blank.size(), header + static_cast<off_t>(done) * length);
    char eof = 0x1A;
    (void)!::pwrite(fd, &eof, 1, header + static_cast<off_t>(records) * length);
    unsigned char count[4] = {static_cast<unsigned char>(records & 0xFF),
                              static_cast<unsigned char>((records >> 8) & 0xFF),
                              static_cast<unsigned char>((records >> 16) & 0xFF),
                              static_cast<unsigned char>(records >> 24)};
    (void)!::pwrite(fd, count, 4, 4);
    ::fsync(fd);  // the grown file reaches the disk before the timing starts
    ::close(fd);
}

uint32_t records_in(const std::string& base) {
    TableHandle t = table_open((base + ".dbf").c_str());
    const uint32_t count = t.record_count;
    table_close(t);
    return count;
}

double time_appends(const std::string& base, int rounds) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        append_member_record(DRAFT, SESSION, base.c_str());
    auto took = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::milli>(took).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    // The table's clock and locks are the host layer's, reached through a run.
    begin_door_run();
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    int rounds = quick ? 3 : argc > 1 ? std::atoi(argv[1]) : 50;
    const long wanted = quick ? 1000 : argc > 2 ? std::atol(argv[2]) : 100000;
    if (rounds < 1 || wanted < 1000 || wanted % 1000 != 0 || wanted > 10000000) {
        std::fprintf(stderr, "usage: %s [ROUNDS [RECORDS, a multiple of 1000]] | --quick\n",
                     argv[0]);
        return 2;
    }
    const auto records = static_cast<uint32_t>(wanted);
    // One directory per run, so that two benches at once do not share tables.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("quill-append-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    std::string empty = (dir / "EMPTY").string();
    std::string large = (dir / "LARGE").string();
    append_member_record(DRAFT, SESSION, empty.c_str());  // creates the table
    append_member_record(DRAFT, SESSION, large.c_str());
    grow_table(large, records);

    time_appends(empty, 1);  // warm both up: the first append pays for the page cache
    time_appends(large, 1);
    double empty_ms = time_appends(empty, rounds);
    double large_ms = time_appends(large, rounds);
    // Every timed append must have landed, or the times measured failures.
    const auto appended = static_cast<uint32_t>(rounds) + 1;
    const bool landed =
        records_in(empty) == appended + 1 && records_in(large) == records + appended;
    std::filesystem::remove_all(dir);
    if (!landed) {
        std::fprintf(stderr, "the tables do not hold every appended record\n");
        return 1;
    }
    std::printf("append to a table of %u records: %.3f ms (empty table: %.3f ms), %d rounds\n",
                records, large_ms, empty_ms, rounds);
    return 0;
}
