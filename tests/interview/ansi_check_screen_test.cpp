// The ANSI check form as the caller's terminal shows it, against the golden
// screens in tests/interview/golden/ (support/ansi_screen.h).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "door/door_run.h"
#include "interview/check_form.h"
#include "model/draft_record.h"
#include "model/site_settings.h"
#include "support/ansi_screen.h"
#include "support/door_fixture.h"

namespace quill {
namespace {

using testing::shows_as;

class AnsiCheckScreen : public testing::DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        seed_check_form_caller();
        remote_session(true);
        // A personal account: the offered names, address, city, state, ZIP and
        // phone taken, check number 1234, 12 dollars and 05 cents; then the
        // bank numbers, the confirmation and the identity step.
        caller_sends(
            "P\r\r\r\r1234\r\r\r\r\r\r12\r05\r031234560\r9876543210\r\r"
            "C\r123456789\rY\r");
        int result = -1;
        EXPECT_EQ(testing::run_to_exit([&] { result = take_check_draft(0.0F); }), testing::NO_EXIT);
        EXPECT_EQ(result, 0);
        seen = caller_received();
    }

    // The stream up to the end of the first `until` found after `after`.
    std::string up_to(const std::string& after, const std::string& until) const {
        std::size_t from = seen.find(after);
        if (from == std::string::npos) return "";
        std::size_t at = seen.find(until, from);
        return at == std::string::npos ? "" : seen.substr(0, at + until.size());
    }

    std::string seen;
};

TEST_F(AnsiCheckScreen, PictureOfTheCheck) {
    // Everything up to the bank line: the picture, the values and the labels.
    std::string picture = up_to("\x1b[1;37;44m", "\xde|                  \xba\xfe");
    ASSERT_FALSE(picture.empty());
    EXPECT_TRUE(shows_as(picture, "tests/interview/golden/ansi_check_picture.txt"));
}

TEST_F(AnsiCheckScreen, RoutingNumberQuestion) {
    // Up to the routing field shown in its bar, the cursor back at its start.
    std::string field = "\x1b[0;1;37m" + std::string(9, ' ');
    for (int i = 0; i < 9; ++i)
        field += "\x1b[1D";
    std::string screen = up_to("marks similar to \xde|)", field);
    ASSERT_FALSE(screen.empty());
    EXPECT_TRUE(shows_as(screen, "tests/interview/golden/ansi_routing_question.txt"));
}

// The comparison itself must be able to fail.
TEST_F(AnsiCheckScreen, ADifferentScreenIsNoticed) {
    std::string picture = up_to("\x1b[1;37;44m", "\xde|                  \xba\xfe");
    ASSERT_FALSE(picture.empty());
    EXPECT_FALSE(shows_as(picture + "\x1b[2;2HX", "tests/interview/golden/ansi_check_picture.txt"));
}

}  // namespace
}  // namespace quill
