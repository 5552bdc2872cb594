// BBSDEV.DRP as a BBS (or a broken one) may write it: read strictly into its
// record, or refused with a note, and filled into the session.
#include <cstdlib>
#include <string_view>

#include "door/drop_file_session.h"
#include "dropfile/bbsdev_file.h"
#include "fuzz_door.h"
#include "model/door_session.h"

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::reset_door();
    DropFileNotes notes;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A clock in 2026, and the line named or not by the first byte.
    const BbsDevContext context{1'780'000'000, size > 0 && (data[0] & 1) != 0};
    const std::optional<BbsDevDrp> r = parse_bbsdev_drp(text, context, "BBSDEV.DRP", notes);
    if (!r) {
        // A refusal always says why.
        if (notes.messages.empty()) std::abort();
        return 0;
    }
    if (r->alias.empty() || r->user_key.empty() || r->board_name.empty()) std::abort();
    if (r->line == BbsDevLine::socket && r->socket < 0) std::abort();
    if (r->line == BbsDevLine::hardware && !context.line_named) std::abort();
    if (r->minutes_left && *r->minutes_left < 0) std::abort();
    DoorSession s;
    apply_drop_file_record(drop_file_record_of(*r), s);
    if (s.rip_enabled && !s.ansi_enabled) std::abort();
    if (s.security_level < 0 || s.entry_minutes < 0) std::abort();
    if (s.local_mode != (r->line == BbsDevLine::local)) std::abort();
    return 0;
}
