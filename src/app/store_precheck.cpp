/*
 * Asks the store check whether the member table can take a draft before the interview begins; a
 * dry run skips this. On failure the sysop gets file and finding first, then close_door supplies
 * the RunEnd that is returned.
 */
#include "app/store_precheck.h"

#include <string>

#include "app/run_end.h"
#include "door/door_run.h"
#include "door/sysop_notice.h"
#include "records/store_check.h"

namespace quill {

std::optional<RunEnd> refuse_unstorable_draft() {
    const DoorRun& run = door_run();
    if (run.options.dry_run) return std::nullopt;
    const StoreCheck store = check_store_takes_draft(run.site.member_table_name.c_str());
    if (store.ok) return std::nullopt;
    tell_sysop(("Door closed before the interview: no draft can be recorded in " + store.path +
                ": " + store.finding)
                   .c_str());
    return close_door(
        RunOutcome::draft_not_recorded, DRAFT_NOT_RECORDED_NOTICE,
        "door closed before the interview: no draft can be recorded in " + store.path);
}

}  // namespace quill
