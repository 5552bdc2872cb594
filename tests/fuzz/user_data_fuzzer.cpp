// The BBS's user files, USERREC.BIN (source W) and a user ".DAT" file
// (source G), imported into the draft and written to the member table and
// the log. The first byte picks the source and the record locking, the next
// two the caller's record number; the rest is the file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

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
    g_session.bbs_directory = dir;
    g_session.caller_name = "JOHN Q PUBLIC";
    g_session.first_name = "JOHN";
    g_session.last_name = "Q";
    g_session.record_locking = (data[0] & 2) != 0;
    g_session.user_record_number = data[1] | (data[2] << 8);
    if (data[0] & 1) {
        g_site.user_data_source = USER_DATA_G;
        g_site.user_file_path = dir + "/USERS  ";  // trailing blanks are dropped
        fuzz::scratch_file("USERS.DAT", data + 3, size - 3);
    } else {
        g_site.user_data_source = USER_DATA_W;
        fuzz::scratch_file("USERREC.BIN", data + 3, size - 3);
    }
    prefill_draft(load_bbs_user_data(g_session, g_site), g_session, g_site, g_draft);
    if (g_draft.ADDRESS.size() > 40 || g_draft.CITY.size() > 30 || g_draft.STATE.size() > 2 ||
        g_draft.ZIPCODE.size() > 10 || g_draft.HPHONE.size() > 15 || g_draft.COMPANY.size() > 40 ||
        g_draft.BIRTHDATE.size() > 8 || g_draft.SECLEV_STR.size() > 10)
        std::abort();

    // Whatever was imported goes into a record the table must take.
    g_draft.TOTAL_DUE = 12.5F;
    g_draft.CK_ACCT = (data[0] & 4) ? 'B' : 'C';
    g_draft.ENTRY_DATE = "12/22/26";
    g_draft.ENTRY_DATE_FULL = CalendarDate{2026, 12, 22};
    std::string table = dir + "/MEMBERS";
    unlink((table + ".dbf").c_str());
    unlink((table + ".LOG").c_str());
    append_member_record(g_draft, g_session, table.c_str());
    append_log_line(g_draft, table.c_str());
    // One whole record after the 36 column descriptors.
    struct stat st {};
    if (stat((table + ".dbf").c_str(), &st) != 0) std::abort();
    if (st.st_size != 1185 + 592 && st.st_size != 1185 + 592 + 1) std::abort();
    return 0;
}
