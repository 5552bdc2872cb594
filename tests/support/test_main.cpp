#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "door/door_run.h"

namespace {

// A door opened here serves its node in a run directory of this test run's
// own, not the user's shared one, where parallel tests and live doors meet.
// A test that runs this binary again as its child passes its own down.
// Empty when none could be made.
std::string private_run_directory(bool& made) {
    made = false;
    if (const char* parents = std::getenv("QUILL_TEST_RUN_DIR")) return parents;
    std::string run_dir = (std::filesystem::temp_directory_path() / "quill-unit-run-XXXXXX");
    if (mkdtemp(run_dir.data()) == nullptr) return "";
    made = true;
    setenv("QUILL_TEST_RUN_DIR", run_dir.c_str(), 1);
    return run_dir;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool made = false;
    const std::string run_dir = private_run_directory(made);
    if (run_dir.empty()) {
        std::perror("no private run directory");
        return 1;
    }
    // Before the first run begins: each run reads its settings as it begins.
    setenv("QUILL_RUN_DIR", run_dir.c_str(), 1);
    // Every layer reaches its state through the run in progress: tests that
    // need a clean one begin their own.
    quill::begin_door_run();
    const int status = RUN_ALL_TESTS();
    if (made) {
        std::error_code ignored;
        std::filesystem::remove_all(run_dir, ignored);
    }
    return status;
}
