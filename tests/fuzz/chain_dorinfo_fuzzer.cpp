// CHAIN.TXT and DORINFO1.DEF as a BBS (or a broken one) may write them, read
// and filled into the session; the first byte picks the format.
#include <cstdlib>
#include <string_view>

#include "door/drop_file_session.h"
#include "dropfile/chain_file.h"
#include "dropfile/dorinfo_file.h"
#include "fuzz_door.h"
#include "model/door_session.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz::reset_door();
    DropFileNotes notes;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    DoorSession s;
    if ((data[0] & 1) != 0) {
        apply_drop_file_record(drop_file_record_of(parse_chain_txt(text, notes)), s);
    } else {
        apply_drop_file_record(drop_file_record_of(parse_dorinfo(text, "DORINFO1.DEF", notes)), s);
    }
    if (s.rip_enabled && !s.ansi_enabled) std::abort();
    if (s.security_level < 0) std::abort();
    if (s.screen_columns < 0 || s.screen_rows < 0) std::abort();
    if (s.local_mode && s.com_port != 0) std::abort();
    return 0;
}
