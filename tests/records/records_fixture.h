// A scratch directory, the records the store takes (a draft, a session and
// site settings of the test's own) and a test clock for the records tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/os/clock.h"
#include "host/os/idle.h"
#include "model/door_session.h"
#include "model/draft_record.h"
#include "model/site_settings.h"
#include "support/bound_part.h"

namespace quill::testing {

// Waits move the test clock on instead of sleeping.
struct ClockIdle : IdleBackend {
    TestClock* clock = nullptr;
    int waits = 0;
    int poll(pollfd* /*fds*/, std::size_t /*count*/, int max_ms) override {
        ++waits;
        clock->advance_ms(max_ms > 0 ? max_ms : 1);
        return 0;
    }
};

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline unsigned file_mode(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quill-records-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        idle.clock = &clock_;
        set_clock(&clock_);
        set_idle_backend(&idle);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
    DraftRecord draft;
    DoorSession session;
    SiteSettings site;
    TestClock clock_;  // 22 December 2026
    ClockIdle idle;
    // The host of the test's own, holding the clock and idle backend above;
    // it goes first, and the binding with it, however the test ends.
    BoundHost host_;
};

}  // namespace quill::testing
