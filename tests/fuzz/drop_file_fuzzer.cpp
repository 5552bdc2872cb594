// DOOR.SYS as the BBS (or a broken one) may write it, read into the session
// and turned into the draft's first values.
#include <cstdlib>

#include "door/door_opening.h"
#include "door/door_run.h"
#include "fuzz_door.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "records/user_data_import.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::reset_door();
    fuzz::scratch_file("DOOR.SYS", data, size);
    door_run().session.bbs_directory = fuzz::scratch_dir();
    if (read_drop_file() != 0) std::abort();  // the file is there
    prefill_draft(BbsUserRecord{}, door_run().session, door_run().site, door_run().draft);
    if (door_run().session.rip_enabled && !door_run().session.ansi_enabled) std::abort();
    if (door_run().session.security_level < 0) std::abort();
    if (door_run().session.local_mode && door_run().session.com_port != 0) std::abort();
    if (door_run().draft.FIRST_NAME.size() > 20 || door_run().draft.LAST_NAME.size() > 20 ||
        door_run().draft.BIRTHDATE.size() > 8)
        std::abort();
    // A whole birth date only from a date that can be, shown by its text.
    const CalendarDate& born = door_run().session.birth_date_full;
    if (born.valid() && (born.month < 1 || born.month > 12 || born.day < 1 || born.day > 31 ||
                         door_run().session.birth_date.size() != 8))
        std::abort();
    return 0;
}
