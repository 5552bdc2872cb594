// What writing one of a draft's files came to: done, or which file and why
// not, in words for the sysop.
#pragma once

#include <string>

namespace quill {

struct RecordOutcome {
    bool ok = true;
    std::string path;
    std::string reason;
};

}  // namespace quill
