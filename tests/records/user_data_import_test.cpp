/*
 * Builds the BBS's user files byte by byte, runs the import on them and checks the draft, the
 * sysop's console and the birth date stored in the table. With USER_DATA_W the data comes from a
 * single binary record, USERREC.BIN in the BBS directory; with USER_DATA_G it comes from one of
 * many fixed-size records in a .DAT file, picked by the session's record number. The caller's name
 * is taken from the session in both cases. A test sets the source and writes the file first, then
 * calls import(), which loads the record and prefills the shared draft.
 */
#include "records/user_data_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/console/console_stream.h"
#include "records/member_table.h"
#include "records_fixture.h"

namespace quill::testing {
namespace {

constexpr std::size_t USERREC_SIZE = 733;
constexpr std::size_t DAT_SIZE = 414;

// Day 0 is 1 January 1900, so 15 January 1961 gives 22294. The 16-bit result holds dates up to
// June 2079; a later one would wrap round.
uint16_t days_after_1900(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    auto days = sys_days{year{y} / month{m} / day{d}} - sys_days{year{1900} / January / 1};
    return static_cast<uint16_t>(days.count());
}

// Stores a length byte followed by the text, so a ten-character text at 350 puts 10 there and
// fills bytes 351 to 360. Passing a length makes the byte claim more than the text holds. The text
// must fit inside the record, or replace() would make the record longer.
void put_counted(std::string& rec, std::size_t at, const std::string& text, int length = -1) {
    rec[at] = static_cast<char>(length < 0 ? text.size() : length);
    rec.replace(at + 1, text.size(), text);
}

// The low byte goes first: a level of -2, cast to 0xFFFE, is stored as FE FF.
void put_u16(std::string& rec, std::size_t at, uint16_t v) {
    rec[at] = static_cast<char>(v & 0xFF);
    rec[at + 1] = static_cast<char>(v >> 8);
}

std::string userrec(const std::string& state, uint16_t birth_days) {
    std::string rec(USERREC_SIZE, '\0');
    put_counted(rec, 80, "805-379-9271");
    put_counted(rec, 96, "805-555-1212");
    put_counted(rec, 144, "REGULAR");
    put_counted(rec, 210, "ACME TOOLS");
    put_counted(rec, 241, "12 Main St");
    put_counted(rec, 272, "Apt 4");
    put_counted(rec, 303, "Springfield");
    put_counted(rec, 334, state);
    put_counted(rec, 350, "93001-1234");
    put_u16(rec, 624, birth_days);
    return rec;
}

// One 414-byte user record: phones, security level, birth date and address.
std::string dat_record(const std::string& city, const std::string& hphone = "805 379 9271",
                       int16_t sec_level = 20) {
    // Texts here have no length byte; they end at the zero fill or at the field's full width. Each
    // replacement must be as long as the span it replaces, since any other length would shift the
    // later fields. A phone passed in therefore has to be exactly 12 characters.
    std::string rec(DAT_SIZE, '\0');
    rec.replace(62, 12, hphone);
    rec.replace(78, 12, "805-555-1212");
    put_u16(rec, 102, static_cast<uint16_t>(sec_level));
    rec.replace(198, 8, "01/15/01");
    rec.replace(258, 10, "12 Main St");
    rec.replace(284, 5, "Apt 4");
    rec.replace(310, city.size(), city);
    rec.replace(336, 2, "CA");
    rec.replace(347, 5, "93001");
    return rec;
}

class UserDataImportTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        session.bbs_directory = dir;
        session.first_name = "john";
        session.last_name = "Smith";
        // Differs from the level of 20 that dat_record writes by default, so a test can tell which
        // source the draft's level came from.
        session.security_level = 30;
        session.birth_date = "07/04/76";
        choose_console_stream(LOCAL_RUN);  // the sysop's messages to standard output
    }

    // Runs the import and returns what the sysop's console showed.
    std::string import() {
        ::testing::internal::CaptureStdout();
        prefill_draft(load_bbs_user_data(session, site), session, site, draft);
        return ::testing::internal::GetCapturedStdout();
    }

    // Appends the draft as a new record and reads the date back from that last record, so it can
    // be called repeatedly in one test. Byte 4 of a DBF file is the low byte of the record count,
    // which is enough for up to 255 records. The header takes 1185 bytes and a record 592; the
    // date follows the deletion flag and 54 bytes of earlier columns, so the first record's date
    // is at 1240 and the second's at 1832.
    std::string table_birth_date() {
        append_member_record(draft, session, path("MEMBERS").c_str());
        std::string f = read_bytes(path("MEMBERS.dbf"));
        std::size_t count = static_cast<unsigned char>(f[4]);
        return f.substr(1185 + (count - 1) * 592 + 1 + 6 + 20 + 20 + 8, 8);
    }
};

TEST_F(UserDataImportTest, SourceWTakesTheCallersRecord) {
    site.user_data_source = USER_DATA_W;
    write_bytes(path("USERREC.BIN"), userrec("CA", days_after_1900(1961, 1, 15)));
    EXPECT_EQ(import(), "");
    EXPECT_EQ(draft.FIRST_NAME, "JOHN");
    EXPECT_EQ(draft.LAST_NAME, "SMITH");
    EXPECT_EQ(session.first_name, "john");  // the drop file's record is left as read
    EXPECT_EQ(draft.HPHONE, "805-379-9271");
    EXPECT_EQ(draft.WPHONE, "805-555-1212");
    EXPECT_EQ(draft.SECLEV_STR, "REGULAR");
    EXPECT_EQ(draft.COMPANY, "ACME TOOLS");
    EXPECT_EQ(draft.ADDRESS, "12 Main St");
    EXPECT_EQ(draft.ADDRESS2, "Apt 4");
    EXPECT_EQ(draft.CITY, "Springfield");
    EXPECT_EQ(draft.STATE, "CA");
    EXPECT_EQ(draft.ZIPCODE, "93001-1234");
    EXPECT_EQ(draft.SEC_LEVEL, 30.0);  // the drop file's level
    EXPECT_EQ(draft.BIRTHDATE, "01/15/61");
    EXPECT_EQ(table_birth_date(), "19610115");
}

TEST_F(UserDataImportTest, SourceWFields) {
    // A day count of 0xFFFF means no date and leaves the table's date blank, while 65534 is still
    // a real day. The table's century comes from the day count, not from the two digits shown: 79
    // becomes 2079 and 00 becomes 1900. A file shorter than a record gives the same result as one
    // filled with zeros.
    struct Case {
        const char* what;
        std::string record;
        std::string state, birth, table_birth;
    } cases[] = {
        {"long state", userrec("California", 0xFFFF), "Ca", "  /  /  ", "        "},
        {"21st century", userrec("CA", days_after_1900(2001, 3, 4)), "CA", "03/04/01", "20010304"},
        {"last day count", userrec("CA", 65534), "CA", "06/05/79", "20790605"},
        {"all zero", std::string(USERREC_SIZE, '\0'), "", "01/01/00", "19000101"},
        {"short file", std::string(100, '\0'), "", "01/01/00", "19000101"},
    };
    site.user_data_source = USER_DATA_W;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(path("USERREC.BIN"), c.record);
        // A fresh draft keeps one case's values from passing for the next one's.
        draft = DraftRecord{};
        import();
        EXPECT_EQ(draft.STATE, c.state);
        EXPECT_EQ(draft.BIRTHDATE, c.birth);
        EXPECT_EQ(table_birth_date(), c.table_birth);
    }
    // The all-zero record leaves every imported text empty.
    EXPECT_TRUE(draft.HPHONE.empty());
    EXPECT_TRUE(draft.COMPANY.empty());
    EXPECT_TRUE(draft.ZIPCODE.empty());
}

TEST_F(UserDataImportTest, SourceWCutsOverLongLengths) {
    std::string rec = userrec("CA", 0);
    // The 15 characters fill bytes 81 to 95, right up to the next field's length byte at 96. A
    // length of 200 must be cut to the field's width, or the work phone would be read as part of
    // this one.
    put_counted(rec, 80, "123456789012345", 200);  // runs into the next fields
    put_counted(rec, 144, "ABCDEFGHIJ", 255);
    // Here the length is true to the text, but the field keeps 10 characters, so XYZ is lost.
    put_counted(rec, 350, "1234567890XYZ", 13);
    write_bytes(path("USERREC.BIN"), rec);
    site.user_data_source = USER_DATA_W;
    import();
    EXPECT_EQ(draft.HPHONE, "123456789012345");
    EXPECT_EQ(draft.SECLEV_STR, "ABCDEFGHIJ");
    EXPECT_EQ(draft.ZIPCODE, "1234567890");
}

TEST_F(UserDataImportTest, SourceWMissingTellsTheSysop) {
    site.user_data_source = USER_DATA_W;
    std::string shown = import();
    EXPECT_EQ(shown, "Error opening " + dir + "/USERREC.BIN");
    // A missing file acts like a zeroed record, whose day count of 0 is 1 January 1900.
    EXPECT_EQ(draft.BIRTHDATE, "01/01/00");
    EXPECT_TRUE(draft.CITY.empty());
    EXPECT_EQ(draft.FIRST_NAME, "JOHN");
}

TEST_F(UserDataImportTest, TheSysopIsShownTheFilesRealPath) {
    // A line 1 written the DOS way, with a directory spelt in other case:
    // the message names the Linux path the door looked at.
    std::filesystem::create_directories(std::filesystem::path(dir) / "Node1");
    session.bbs_directory = dir + "\\NODE1\\";
    site.user_data_source = USER_DATA_W;
    EXPECT_EQ(import(), "Error opening " + dir + "/Node1/USERREC.BIN");
}

TEST_F(UserDataImportTest, SourceGTakesTheRecordAtTheCallersNumber) {
    std::string file;
    for (int i = 0; i < 7; ++i)
        file += dat_record("City" + std::to_string(i));
    write_bytes(path("USERS.DAT"), file);
    site.user_data_source = USER_DATA_G;
    // The blanks must go before .DAT is added, or the name looked for would be "USERS   .DAT".
    site.user_file_path = path("USERS") + "   ";  // trailing blanks of the configuration line
    // Records count from zero: number 5 starts at byte 5 * 414 = 2070, which is the sixth record,
    // City5.
    session.user_record_number = 5;
    EXPECT_EQ(import(), "");
    EXPECT_EQ(draft.CITY, "City5");
    EXPECT_EQ(draft.HPHONE, "805-379-9271");
    EXPECT_EQ(draft.WPHONE, "805-555-1212");
    EXPECT_EQ(draft.SEC_LEVEL, 20.0);
    EXPECT_EQ(draft.BIRTHDATE, "01/15/01");
    EXPECT_EQ(draft.ADDRESS, "12 Main St");
    EXPECT_EQ(draft.ADDRESS2, "Apt 4");
    EXPECT_EQ(draft.STATE, "CA");
    EXPECT_EQ(draft.ZIPCODE, "93001");
    EXPECT_TRUE(draft.SECLEV_STR.empty());
    EXPECT_TRUE(draft.COMPANY.empty());
    EXPECT_EQ(draft.FIRST_NAME, "JOHN");
    // This source stores only two digits of the year, so the century has to be worked out when the
    // table is written.
    EXPECT_EQ(table_birth_date(), "20010115");  // not 1901
}

TEST_F(UserDataImportTest, SourceGFields) {
    // A record number outside the file, negative ones included, leaves the draft's imported fields
    // empty and shows no message. The record that is cut short keeps 320 of its 414 bytes: the
    // city at 310 is whole, the state at 336 is gone. Phone separators are replaced by their place
    // in the stored 12 bytes, before control bytes are dropped, which is why the phone with an
    // escape byte still gets its dashes after the area code and exchange.
    struct Case {
        const char* what;
        std::string file;
        int32_t number;
        std::string hphone, city;
        double sec_level;
    } cases[] = {
        // Terminal commands from the BBS's file never reach the table.
        {"control bytes",
         dat_record("OJ\x1b[2J\x07"
                    "AI\x7f",
                    "8\x1b"
                    "5 379 9271"),
         0, "85-379-9271", "OJ[2JAI", 20},
        {"blank separators", dat_record("A", "805 379 9271"), 0, "805-379-9271", "A", 20},
        {"other separators", dat_record("A", "805/379.9271"), 0, "805-379-9271", "A", 20},
        {"negative level", dat_record("A", "805-379-9271", -2), 0, "805-379-9271", "A", -2},
        {"past the end", dat_record("A") + dat_record("B"), 2, "", "", 0},
        {"far past the end", dat_record("A"), 100000, "", "", 0},
        {"cut short", dat_record("A") + dat_record("Short").substr(0, 320), 1, "805-379-9271",
         "Short", 20},
        {"negative number", dat_record("A"), -1, "", "", 0},
    };
    site.user_data_source = USER_DATA_G;
    site.user_file_path = path("USERS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(path("USERS.DAT"), c.file);
        session.user_record_number = c.number;
        draft = DraftRecord{};
        EXPECT_EQ(import(), "");
        EXPECT_EQ(draft.HPHONE, c.hphone);
        EXPECT_EQ(draft.CITY, c.city);
        EXPECT_EQ(draft.SEC_LEVEL, c.sec_level);
    }
    // The short record ended inside the state: the rest reads as zeros.
    EXPECT_TRUE(draft.STATE.empty());
    EXPECT_TRUE(draft.ZIPCODE.empty());
}

TEST_F(UserDataImportTest, SourceGTextsNeverOverflow) {
    // With no zero to stop at, each text must end at its own width, and the phone's fourth and
    // eighth characters still become dashes.
    std::string rec(DAT_SIZE, 'X');  // no terminating zero anywhere
    write_bytes(path("USERS.DAT"), rec);
    site.user_data_source = USER_DATA_G;
    site.user_file_path = path("USERS");
    import();
    EXPECT_EQ(draft.BIRTHDATE, std::string(8, 'X'));
    EXPECT_EQ(draft.ADDRESS, std::string(40, 'X'));
    EXPECT_EQ(draft.CITY, std::string(30, 'X'));
    EXPECT_EQ(draft.STATE, "XX");
    EXPECT_EQ(draft.ZIPCODE, std::string(10, 'X'));
    EXPECT_EQ(draft.HPHONE, "XXX-XXX-XXXX");
}

TEST_F(UserDataImportTest, SourceGMissingIsQuiet) {
    site.user_data_source = USER_DATA_G;
    site.user_file_path = path("NOUSERS");
    // Unlike USER_DATA_W, this source reports nothing when its file is missing, and the birth date
    // stays empty instead of becoming 01/01/00.
    EXPECT_EQ(import(), "");
    EXPECT_TRUE(draft.HPHONE.empty());
    EXPECT_TRUE(draft.BIRTHDATE.empty());
    EXPECT_EQ(draft.SEC_LEVEL, 0.0);
}

TEST_F(UserDataImportTest, NoSourceInLocalMode) {
    // The local-mode defaults of the session.
    session.local_mode = true;
    session.first_name = "Local";
    session.last_name = "User";
    session.birth_date = "12/31/99";
    session.security_level = 100;
    // The record holds an address and a company, so the empty fields below show that the file was
    // left alone. The birth date then comes from the session, but the session's level of 100 is
    // not copied.
    write_bytes(path("USERREC.BIN"), userrec("CA", 0));  // not read without a source
    site.user_data_source = USER_DATA_NONE;
    EXPECT_EQ(import(), "");
    EXPECT_EQ(draft.FIRST_NAME, "LOCAL");
    EXPECT_EQ(draft.LAST_NAME, "USER");
    EXPECT_EQ(draft.BIRTHDATE, "12/31/99");
    EXPECT_EQ(draft.SEC_LEVEL, 0.0);
    EXPECT_TRUE(draft.ADDRESS.empty());
    EXPECT_TRUE(draft.ADDRESS2.empty());
    EXPECT_TRUE(draft.WPHONE.empty());
    EXPECT_TRUE(draft.SECLEV_STR.empty());
    EXPECT_TRUE(draft.COMPANY.empty());
    EXPECT_EQ(table_birth_date(), "19991231");
}

TEST_F(UserDataImportTest, LongNameWordsAreCut) {
    session.first_name = std::string(29, 'a');
    import();
    EXPECT_EQ(draft.FIRST_NAME, std::string(20, 'A'));
}

}  // namespace
}  // namespace quill::testing
