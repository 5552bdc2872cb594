// The BBS user-data import: the first byte picks USERREC.BIN (W) or a user
// .DAT file (G) and the caller's record number; the rest is the file.
#include "fuzz_machine.h"
#include "platform/console_stream.h"
#include "records/user_data_import.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz::reset_local_door();
    g_session.local_mode = false;
    g_session.bbs_directory = fuzz::temp_dir();
    g_session.first_name = "JOHN";
    g_session.last_name = "PUBLIC";
    bool from_dat = (data[0] & 1) != 0;
    g_session.user_record_number = (data[0] >> 1) % 8 - 1;  // -1 to 6
    g_site.user_data_source = from_dat ? USER_DATA_G : USER_DATA_W;
    g_site.user_file_path = fuzz::temp_dir() + "/USERS";
    fuzz::write_file(fuzz::temp_dir() + (from_dat ? "/USERS.DAT" : "/USERREC.BIN"), data + 1,
                     size - 1);
    choose_console_stream(true);
    fuzz::run_guarded([] {
        load_bbs_user_data();
        prefill_draft();
    });
    if (g_draft.ADDRESS.size() > 40 || g_draft.CITY.size() > 30 || g_draft.STATE.size() > 2 ||
        g_draft.ZIPCODE.size() > 10 || g_draft.HPHONE.size() > 15 || g_draft.BIRTHDATE.size() > 8)
        __builtin_trap();
    return 0;
}
