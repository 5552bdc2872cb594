// DOOR.SYS as the BBS (or a broken one) may write it, read into the session
// and turned into the draft's first values.
#include <cstdlib>

#include "door/door_opening.h"
#include "fuzz_door.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "records/user_data_import.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::reset_door();
    fuzz::scratch_file("DOOR.SYS", data, size);
    g_session.bbs_directory = fuzz::scratch_dir();
    if (read_drop_file() != 0) std::abort();  // the file is there
    prefill_draft(BbsUserRecord{}, g_session, g_site, g_draft);
    if (g_session.rip_enabled && !g_session.ansi_enabled) std::abort();
    if (g_session.security_level < 0) std::abort();
    if (g_session.local_mode && g_session.com_port != 0) std::abort();
    if (g_draft.FIRST_NAME.size() > 20 || g_draft.LAST_NAME.size() > 20 ||
        g_draft.BIRTHDATE.size() > 8)
        std::abort();
    return 0;
}
