// The command line, set once and read-only afterwards.
#pragma once

#include <string>

namespace quill {

struct RunOptions {
    std::string config_path;
    bool dry_run = false;
    bool force_local = false;
};

}  // namespace quill
