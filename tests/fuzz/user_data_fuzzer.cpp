// The BBS's user files, USERREC.BIN (source W) and a user ".DAT" file
// (source G), imported into the draft and written to the member table and
// the log. The first byte picks the source and the record locking, the next
// two the caller's record number; the rest is the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "door/door_run.h"
#include "fuzz_door.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/site_settings.h"
#include "records/member_table.h"
#include "records/transaction_log.h"
#include "records/user_data_import.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    fuzz::reset_door();
    const std::string& dir = fuzz::scratch_dir();
    door_run().session.bbs_directory = dir;
    door_run().session.caller_name = "JOHN Q PUBLIC";
    door_run().session.first_name = "JOHN";
    door_run().session.last_name = "Q";
    door_run().session.record_locking = (data[0] & 2) != 0;
    door_run().session.user_record_number = data[1] | (data[2] << 8);
    if (data[0] & 1) {
        door_run().site.user_data_source = USER_DATA_G;
        door_run().site.user_file_path = dir + "/USERS  ";  // trailing blanks are dropped
        fuzz::scratch_file("USERS.DAT", data + 3, size - 3);
    } else {
        door_run().site.user_data_source = USER_DATA_W;
        fuzz::scratch_file("USERREC.BIN", data + 3, size - 3);
    }
    prefill_draft(load_bbs_user_data(door_run().session, door_run().site), door_run().session,
                  door_run().site, door_run().draft);
    if (door_run().draft.ADDRESS.size() > 40 || door_run().draft.CITY.size() > 30 ||
        door_run().draft.STATE.size() > 2 || door_run().draft.ZIPCODE.size() > 10 ||
        door_run().draft.HPHONE.size() > 15 || door_run().draft.COMPANY.size() > 40 ||
        door_run().draft.BIRTHDATE.size() > 8 || door_run().draft.SECLEV_STR.size() > 10)
        std::abort();

    // Whatever was imported goes into a record the table must take.
    door_run().draft.TOTAL_DUE = 12.5F;
    door_run().draft.CK_ACCT = (data[0] & 4) ? 'B' : 'C';
    door_run().draft.ENTRY_DATE = CalendarDate{2026, 12, 22};
    std::string table = dir + "/MEMBERS";
    unlink((table + ".dbf").c_str());
    unlink((table + ".LOG").c_str());
    append_member_record(door_run().draft, door_run().session, table.c_str());
    append_log_line(door_run().draft, table.c_str());
    // One whole record after the 36 column descriptors.
    struct stat st {};
    if (stat((table + ".dbf").c_str(), &st) != 0) std::abort();
    if (st.st_size != 1185 + 592 && st.st_size != 1185 + 592 + 1) std::abort();
    return 0;
}
