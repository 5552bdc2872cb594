// The DOOR.SYS reader.
#include "door/door_opening.h"
#include "fuzz_machine.h"

using namespace quill;

// Stores the input as DOOR.SYS in the directory the session names as the BBS's, then lets the
// reader find it there.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::reset_local_door();
    g_session.bbs_directory = fuzz::temp_dir();
    fuzz::write_file(fuzz::temp_dir() + "/DOOR.SYS", data, size);
    fuzz::run_guarded([] { read_drop_file(); });
    // Also reached when the reader leaves by DoorExit, which run_guarded swallows.
    if (g_session.caller_name.size() > 32 || g_session.first_name.size() > 29 ||
        g_session.last_name.size() > 29 || g_session.city.size() > 30 ||
        g_session.home_phone.size() > 19 || g_session.password.size() > 20 ||
        g_session.birth_date.size() > 8 || g_session.sysop_name.size() > 49 ||
        g_session.security_level < 0)
        __builtin_trap();
    return 0;
}
