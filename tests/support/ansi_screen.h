// What an ANSI-BBS terminal shows of a caller's byte stream: the stream is
// rendered on an 80 x 25 screen by tests/interview/ansi_screen.py (python3-
// pyte, a terminal emulator that is none of ours) and compared with a golden
// screen: characters, cursor and each cell's colours.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quill::testing {

// golden: a path under the source tree, e.g. "tests/screen/golden/x.txt". The
// failure carries the script's diff.
::testing::AssertionResult shows_as(const std::string& stream, const std::string& golden);

}  // namespace quill::testing
