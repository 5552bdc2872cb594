// The caller's record in the BBS's own user file, and the draft's member
// fields filled from it.
#pragma once

#include <array>
#include <cstddef>

#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/site_settings.h"

namespace quill {

// USERREC.BIN's record is the longer of the two kinds.
inline constexpr std::size_t USER_RECORD_MAX = 733;

// The caller's record as read from the BBS's user file: all zero when it could
// not be read, the rest zero when the file was short.
struct BbsUserRecord {
    std::array<unsigned char, USER_RECORD_MAX> bytes{};
};

// Reads the record the site's user-data source names (none: all zero).
BbsUserRecord load_bbs_user_data(const DoorSession& session, const SiteSettings& site);
// The draft's names from the session in upper case, and its member fields
// from the record (or the drop file's birth date when there is no source).
void prefill_draft(const BbsUserRecord& user, const DoorSession& session, const SiteSettings& site,
                   DraftRecord& draft);

}  // namespace quill
