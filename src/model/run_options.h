// The command line, set once and read-only afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace quill {

struct RunOptions {
    std::string config_path;
    bool dry_run = false;
    bool force_local = false;
    float forced_amount = 0.0F;   // /$: the draft's amount, not asked; 0 for none
    bool amount_refused = false;  // /$ out of the table's range: the run ends at its start
    int16_t node = 0;             // --node=N, or a bare number after the file; 0 for none
};

}  // namespace quill
