// DOOR32.SYS as a BBS (or a broken one) may write it: parsed into its record
// and filled into the session.
#include <cstdlib>
#include <string_view>

#include "door/drop_file_session.h"
#include "dropfile/door32_file.h"
#include "fuzz_door.h"
#include "model/door_session.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::reset_door();
    DropFileNotes notes;
    const Door32Sys r =
        parse_door32_sys(std::string_view(reinterpret_cast<const char*>(data), size), notes);
    if (r.comm_type < DOOR32_STDIO || r.comm_type > DOOR32_TELNET) std::abort();
    if (r.emulation < 0 || r.emulation > 4) std::abort();
    if (r.lines_read > DOOR32_LINES) std::abort();
    DoorSession s;
    apply_drop_file_record(drop_file_record_of(r), s);
    if (s.rip_enabled && !s.ansi_enabled) std::abort();
    if (s.security_level < 0) std::abort();
    if (s.line_socket < -1) std::abort();
    if (s.local_mode) std::abort();  // no comm type is a local run
    return 0;
}
