// Before the interview: whether a draft could be stored at all, so that no
// caller types a whole draft, bank and identity numbers included, for nothing.
#pragma once

#include <optional>

#include "model/run_ending.h"

namespace quill {

// What the caller reads when a draft cannot be recorded, before the interview
// or after it.
inline constexpr const char* DRAFT_NOT_RECORDED_NOTICE =
    "\r\n\r\nSorry, your draft could not be recorded.  Please contact the sysop.\r\n\r\n";

// The member table and its log checked as `quill --check` checks them,
// writing nothing; another node appending right now is no problem. When
// either cannot take a draft, the sysop hears which file and why, and the
// run ends with the caller told (status 2). None when both can, and for a
// dry run, which stores nothing.
std::optional<RunEnd> refuse_unstorable_draft();

}  // namespace quill
