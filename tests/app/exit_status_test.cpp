// The run's outcomes and the sysop's guide agree on the exit statuses the BBS
// can see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "host/process_exit.h"
#include "model/run_outcome.h"

namespace quill {
namespace {

// The errorlevels in the first column of the guide's "Exit statuses" table.
std::set<int> documented_statuses() {
    const char* dir = std::getenv("QUILL_SOURCE_DIR");
    std::ifstream in(std::string(dir != nullptr ? dir : ".") + "/docs/SYSOP.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string guide = text.str();
    const std::size_t start = guide.find("## Exit statuses");
    EXPECT_NE(start, std::string::npos);
    const std::size_t end = guide.find("\n## ", start + 1);
    const std::string section = guide.substr(start, end - start);
    std::set<int> statuses;
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        const std::size_t digits = line.find_first_not_of("0123456789", 2);
        if (digits > 2 && digits != std::string::npos && line[digits] == ' ')
            statuses.insert(std::stoi(line.substr(2, digits - 2)));
    }
    return statuses;
}

TEST(ExitStatusTest, EveryOutcomeHasARowInTheGuideAndEveryRowAnOutcome) {
    std::set<int> seen;
    for (RunOutcome o :
         {RunOutcome::draft_completed, RunOutcome::start_up_failed, RunOutcome::draft_not_recorded,
          RunOutcome::returned_to_bbs, RunOutcome::settings_unusable, RunOutcome::marker_stuck,
          RunOutcome::carrier_lost})
        seen.insert(exit_status_byte(exit_status_of(o)));
    EXPECT_EQ(seen, documented_statuses());
}

}  // namespace
}  // namespace quill
