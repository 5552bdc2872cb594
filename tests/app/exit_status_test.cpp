// The run's outcomes and the sysop's guide agree on the exit statuses the BBS
// can see.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/os/process_exit.h"
#include "model/run_outcome.h"

namespace quill {
namespace {

struct GuideRow {
    int status;
    std::string meaning;
};

const RunOutcome kOutcomes[] = {
    RunOutcome::draft_completed,    RunOutcome::start_up_failed,   RunOutcome::directory_unknown,
    RunOutcome::draft_not_recorded, RunOutcome::returned_to_bbs,   RunOutcome::settings_unusable,
    RunOutcome::marker_stuck,       RunOutcome::screen_too_narrow, RunOutcome::carrier_lost};

// The guide's table of one style: the rows under the heading, up to the next
// heading, each the errorlevel of its first column and the meaning of the
// second.
std::vector<GuideRow> documented_rows(const std::string& heading) {
    const char* dir = std::getenv("QUILL_SOURCE_DIR");
    std::ifstream in(std::string(dir != nullptr ? dir : ".") + "/docs/SYSOP.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string guide = text.str();
    const std::size_t start = guide.find("\n" + heading + "\n");
    EXPECT_NE(start, std::string::npos) << heading;
    if (start == std::string::npos) return {};
    const std::size_t end = guide.find("\n#", start + 1);
    const std::string section = guide.substr(start, end - start);
    std::vector<GuideRow> rows;
    std::istringstream lines(section);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0) continue;
        const std::size_t digits = line.find_first_not_of("0123456789", 2);
        if (digits <= 2 || digits == std::string::npos || line[digits] != ' ') continue;
        const std::size_t meaning = line.find('|', digits) + 1;
        rows.push_back({std::stoi(line.substr(2, digits - 2)),
                        line.substr(meaning, line.find('|', meaning) - meaning)});
    }
    return rows;
}

struct StyleTable {
    ExitStatusStyle style;
    const char* heading;
};
const StyleTable kStyles[] = {
    {ExitStatusStyle::door, "## Exit statuses"},
    {ExitStatusStyle::zero, "### With `QUILL_EXIT_STATUS=zero`"},
};

TEST(ExitStatusTest, EveryOutcomeHasARowInTheGuideAndEveryRowAnOutcome) {
    for (const StyleTable& table : kStyles) {
        SCOPED_TRACE(table.heading);
        std::set<int> seen;
        for (RunOutcome o : kOutcomes)
            seen.insert(exit_status_byte(exit_status_of(o, table.style)));
        std::set<int> documented;
        for (const GuideRow& row : documented_rows(table.heading))
            documented.insert(row.status);
        EXPECT_EQ(seen, documented);
    }
}

// Each outcome is tied to its row by words of that row's meaning that no
// other row of its style's table has; the row's errorlevel must be the
// outcome's in that style.
TEST(ExitStatusTest, EachOutcomeHasTheStatusOfTheRowThatDescribesIt) {
    // The same words name an outcome's row in both tables.
    const struct {
        RunOutcome outcome;
        const char* described_by;
    } cases[] = {
        {RunOutcome::draft_completed, "the draft was completed"},
        {RunOutcome::start_up_failed, "a start-up error"},
        {RunOutcome::directory_unknown, "before the BBS directory is known"},
        {RunOutcome::draft_not_recorded, "could not be recorded"},
        {RunOutcome::returned_to_bbs, "the sysop's F8"},
        {RunOutcome::settings_unusable, "an incomplete program section"},
        {RunOutcome::marker_stuck, "an earlier `SUCCESS.QLD` that cannot be deleted"},
        {RunOutcome::screen_too_narrow, "narrower than 80 columns"},
        {RunOutcome::carrier_lost, "carrier lost"},
    };
    for (const StyleTable& table : kStyles) {
        const std::vector<GuideRow> rows = documented_rows(table.heading);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(table.heading) + ": " + c.described_by);
            const GuideRow* found = nullptr;
            int matches = 0;
            for (const GuideRow& row : rows) {
                if (row.meaning.find(c.described_by) == std::string::npos) continue;
                found = &row;
                ++matches;
            }
            ASSERT_EQ(matches, 1) << "the words must name exactly one row";
            EXPECT_EQ(found->status, exit_status_byte(exit_status_of(c.outcome, table.style)));
        }
    }
}

// The zero style changes only what the caller or the sysop chose: a draft
// that was not recorded and a start-up failure keep the door's status.
TEST(ExitStatusTest, ZeroStyleKeepsOnlyFailuresNonZero) {
    for (RunOutcome o : kOutcomes) {
        SCOPED_TRACE(static_cast<int>(o));
        const bool failure = o == RunOutcome::draft_not_recorded ||
                             o == RunOutcome::start_up_failed || o == RunOutcome::directory_unknown;
        EXPECT_EQ(exit_status_of(o, ExitStatusStyle::zero),
                  failure ? exit_status_of(o, ExitStatusStyle::door) : 0);
        EXPECT_NE(exit_status_of(o, ExitStatusStyle::zero) != 0, !failure);
    }
}

}  // namespace
}  // namespace quill
