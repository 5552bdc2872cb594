#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "door/door_run.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Every layer reaches its state through the run in progress: tests that
    // need a clean one begin their own.
    quill::begin_door_run();
    // A door opened here serves its node in a run directory of this test run's
    // own, not the user's shared one, where parallel tests and live doors meet.
    // A test that runs this binary again as its child passes its own down.
    if (const char* parents = std::getenv("QUILL_TEST_RUN_DIR")) {
        setenv("QUILL_RUN_DIR", parents, 1);
        return RUN_ALL_TESTS();
    }
    std::string run_dir = (std::filesystem::temp_directory_path() / "quill-unit-run-XXXXXX");
    if (mkdtemp(run_dir.data()) == nullptr) {
        std::perror("no private run directory");
        return 1;
    }
    setenv("QUILL_RUN_DIR", run_dir.c_str(), 1);
    setenv("QUILL_TEST_RUN_DIR", run_dir.c_str(), 1);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(run_dir, ignored);
    return status;
}
