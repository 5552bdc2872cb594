/*
 * Compares a terminal stream with a golden screen by handing both to a Python script. shows_as
 * writes the stream to a temporary file, runs the script with its output sent to a report file,
 * and turns the exit status into a GoogleTest result that carries the report.
 */
#include "support/ansi_screen.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace quill::testing {

namespace {

std::string source_dir() {
    const char* env = std::getenv("QUILL_SOURCE_DIR");
    // An empty variable counts as unset. The fallback cuts this file's own path at its last
    // "/tests/", so "/src/tests/support/ansi_screen.cpp" gives "/src".
    if (env != nullptr && *env != '\0') return env;
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/"));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

::testing::AssertionResult shows_as(const std::string& stream, const std::string& golden) {
    std::string dir = ::testing::TempDir();
    std::string stream_path = dir + "ansi_stream_XXXXXX";
    // mkstemp replaces the X's in stream_path itself, and the report's name is built from the
    // result.
    int fd = mkstemp(stream_path.data());
    if (fd < 0) return ::testing::AssertionFailure() << "cannot create " << stream_path;
    bool written = write(fd, stream.data(), stream.size()) == static_cast<ssize_t>(stream.size());
    close(fd);
    if (!written) return ::testing::AssertionFailure() << "cannot write " << stream_path;
    std::string report_path = stream_path + ".report";
    std::string command = "/usr/bin/python3 '" + source_dir() +
                          "/tests/interview/ansi_screen.py' '" + stream_path + "' '" +
                          source_dir() + "/" + golden + "' > '" + report_path + "' 2>&1";
    int status = std::system(command.c_str());
    std::string report = read_file(report_path);
    std::remove(stream_path.c_str());
    std::remove(report_path.c_str());
    // Only a script that ran and returned 0 passes; one that could not be started fails too.
    if (status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the screen differs from " << golden << " (status " << status << "):\n"
           << report;
}

}  // namespace quill::testing
