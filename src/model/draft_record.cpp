/*
 * Defines the global check draft, which starts with empty texts.
 */
#include "model/draft_record.h"

namespace quill {
DraftRecord g_draft;
}
