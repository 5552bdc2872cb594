// The command line, set once and read-only afterwards.
#pragma once

#include <string>

namespace quill {

struct RunOptions {
    std::string config_path;
    bool dry_run = false;
    bool force_local = false;
};

extern RunOptions g_run_options;

}  // namespace quill
