/*
 * Checks how the door's configuration file is read, in two stages. The first eight lines describe
 * the BBS and its serial hardware and go into the run's session; the program section after them is
 * then read through the same ConfigFile and becomes the site settings. The tests write their text
 * to a real file in a temporary directory and compare what door_run() holds afterwards. That run
 * is global, so the fixture starts a new one before and after a test, and loops that check stored
 * values start one per case.
 */
#include "app/config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/door_run.h"
#include "model/door_session.h"
#include "model/site_settings.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_run();
        // The process id keeps test processes running side by side apart. Tests within one process
        // reuse the name, which works because TearDown removes the directory.
        dir = fs::temp_directory_path() / ("quill-config-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        begin_door_run();  // what the test read stays with this test
    }

    // A run of the test's own, read into from nothing.
    static void fresh_run() { begin_door_run(); }

    // Binary mode keeps the CR LF and bare LF ends exactly as the test spelled them. The stream is
    // a temporary, so the file is flushed and closed before the path is returned, and a later call
    // replaces the earlier text.
    std::string write(const std::string& text) {
        std::string path = (dir / "QUILL.CFG").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Reads lines 1 to 8; returns 1 when they are refused (-1 when they were
    // read), with the message for the sysop.
    int read_lines(const std::string& text, std::string* message = nullptr) {
        std::string path = write(text);
        // The reader reports through its return value: an empty string means the lines were
        // accepted, anything else is the sysop's message.
        const std::string error =
            read_door_config_lines(path.c_str(), door_run().settings, config, door_run().session);
        if (message != nullptr) *message = error;
        return error.empty() ? -1 : 1;
    }

    fs::path dir;
    // Carries the reading from the hardware lines on to read_site_settings. fresh_run does not
    // reset it, so in a loop of cases the same object is used for one file after another.
    ConfigFile config;
};

const char* const kHardware =
    "C:\\BBS  the BBS directory\r\nMy BBS\r\n5\r\n2e8\r\nStandard\r\n0\r\n0\r\n0\r\n";

TEST_F(ConfigFileTest, ReadsTheEightHardwareLines) {
    ASSERT_EQ(read_lines(kHardware), -1);
    EXPECT_EQ(door_run().session.bbs_directory, "C:\\BBS");
    EXPECT_EQ(door_run().session.bbs_name, "My BBS");
    EXPECT_EQ(door_run().session.com_irq, 5);
    EXPECT_EQ(door_run().session.com_base_address, 0x2E8);
    EXPECT_EQ(door_run().session.com_interface, IFACE_STANDARD);
}

// The IRQ is decimal and signed (10, -3), the addresses and the port are hexadecimal with or
// without 0x, and text that is no number, such as x or zz, gives 0. Past the directory a blank
// line counts as a line and reads as 0. The third case also ends without a line end after its last
// 0.
TEST_F(ConfigFileTest, LineEndsAndInterfacesAndNumbers) {
    struct Case {
        const char* text;
        int interface;
        int16_t irq;
        uint16_t base, digi_address, digi_port, digi_channel;
    } cases[] = {
        // LF ends, lower-case interface words, 0x prefixes.
        {"/srv/bbs\nName\n10\n0x3e8\ndigiboard\nD000\n0x108\n2\n", IFACE_DIGIBOARD, 10, 0x3E8,
         0xD000, 0x108, 2},
        {"/srv/bbs\nName\n\n\nINT14/EBIOS\n\n\n1\n", IFACE_INT14, 0, 0, 0, 0, 1},
        {"/srv/bbs\r\nName\r\nx\r\nzz\r\nfossil\r\n0\r\n0\r\n0", IFACE_FOSSIL, 0, 0, 0, 0, 0},
        // Leading blank lines before the directory word are skipped.
        {"\n\n   /srv/bbs\nName\n-3\nffff\nS\n0\n0\n0\n", IFACE_STANDARD, -3, 0xFFFF, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without a new run, the 0xD000 and 0x108 of the first case could still stand where later
        // cases expect 0.
        fresh_run();
        ASSERT_EQ(read_lines(c.text), -1);
        EXPECT_EQ(door_run().session.bbs_directory, "/srv/bbs");
        EXPECT_EQ(door_run().session.com_interface, c.interface);
        EXPECT_EQ(door_run().session.com_irq, c.irq);
        EXPECT_EQ(door_run().session.com_base_address, c.base);
        EXPECT_EQ(door_run().session.digiboard_address, c.digi_address);
        EXPECT_EQ(door_run().session.digiboard_io_port, c.digi_port);
        EXPECT_EQ(door_run().session.digiboard_channel, c.digi_channel);
    }
}

TEST_F(ConfigFileTest, EachLineErrorHasItsMessageAndStatusOne) {
    const std::string line5 =
        "\n\nLine 5 of Configuration File is Invalid - Need COM Interface\n"
        "\n    Standard, DigiBoard, INT14/EBIOS, or Fossil\n\n";
    struct Case {
        const char* text;
        std::string message;
    } cases[] = {
        {"", "\n\nLine 1 of Configuration File is Invalid - Need BBS Directory\n\n"},
        {"C:\\BBS", "\n\nLine 1 of Configuration File is Invalid - Need BBS Directory\n\n"},
        {"C:\\BBS\n", "\n\nLine 2 of Configuration File is Invalid - Need BBS Name\n\n"},
        {"C:\\BBS\nName\n", line5},  // a file of two lines is the line-5 error
        {"C:\\BBS\nName\n4\n3F8\nModem\n0\n0\n0\n", line5},
        {"C:\\BBS\nName\n4\n3F8\nS\n",
         "\n\nLine 6 of Configuration File is Invalid - Need 0 or DigiBoard Address\n\n"},
        {"C:\\BBS\nName\n4\n3F8\nS\n0\n",
         "\n\nLine 7 of Configuration File is Invalid - Need 0 or DigiBoard I/O Port\n\n"},
        {"C:\\BBS\nName\n4\n3F8\nS\n0\n0\n",
         "\n\nLine 8 of Configuration File is Invalid - Need 0 or DigiBoard Channel #\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string printed;
        EXPECT_EQ(read_lines(c.text, &printed), 1);
        EXPECT_EQ(printed, c.message);
    }
}

TEST_F(ConfigFileTest, MissingFileIsReported) {
    // Called directly because read_lines would first create the file.
    EXPECT_EQ(read_door_config_lines("/nonexistent/QUILL.CFG", door_run().settings, config,
                                     door_run().session),
              "\n\nCould Not Read /nonexistent/QUILL.CFG\n");
}

TEST_F(ConfigFileTest, EnvironmentValues) {
    setenv("QUILLTESTDIR", "/srv/bbs", 1);
    setenv("QUILL_IRQ", "5", 1);
    unsetenv("QUILL_UNSET");
    ASSERT_EQ(read_lines("%quilltestdir%/NODE1\nName\n%QUILL_IRQ%\n%QUILL_UNSET%\nS\n0\n0\n0\n"),
              -1);
    EXPECT_EQ(door_run().session.bbs_directory, "/srv/bbs/NODE1");
    EXPECT_EQ(door_run().session.com_irq, 5);
    EXPECT_EQ(door_run().session.com_base_address, 0);

    // An unset name expands to nothing, so a and b close up.
    FixedText<40> text("a%QUILL_UNSET%b%quilltestdir");  // unclosed name runs to the end
    expand_env_path(text, door_run().settings.lookup);
    EXPECT_EQ(text, "ab/srv/bbs");

    // Unlike the path expansion, a whole line that comes out empty becomes 0, and its line end is
    // gone.
    FixedText<40> line("%QUILL_UNSET%\n");
    env_line_value(line, door_run().settings.lookup);
    EXPECT_EQ(line, "0");
    setenv("QUILL_LONG", std::string(200, 'x').c_str(), 1);
    FixedText<40> cut("%QUILL_LONG%");
    env_line_value(cut, door_run().settings.lookup);
    EXPECT_EQ(cut.size(), 40U);  // a long value is cut to the capacity
}

TEST_F(ConfigFileTest, LongValuesAreCutToTheirFields) {
    std::string text = std::string(300, 'D') + "\n" + std::string(5000, 'N') + "\n4\n" +
                       std::string(4000, '1') + "\nS\n0\n0\n0\n";
    ASSERT_EQ(read_lines(text), -1);
    EXPECT_EQ(door_run().session.bbs_directory.size(), 99U);
    EXPECT_EQ(door_run().session.bbs_name.size(), 97U);
    EXPECT_EQ(door_run().session.com_interface, IFACE_STANDARD);
}

// Adds the program section. The hardware lines must be read first, since read_site_settings gets
// only the ConfigFile they leave behind.
class SiteSettingsTest : public ConfigFileTest {
protected:
    // 0 when the section is usable (then in the run's site settings), 1 when
    // it is not; -1 when lines 1 to 8 were refused.
    int read_site(const std::string& section, SiteSettingsReading* out = nullptr) {
        std::string path = write(std::string(kHardware) + section);
        if (!read_door_config_lines(path.c_str(), door_run().settings, config, door_run().session)
                 .empty())
            return -1;
        SiteSettingsReading reading = read_site_settings(config);
        // Only a usable section is copied into the run; a refused one is seen through the out
        // parameter alone.
        if (reading.problem == SiteSettingsProblem::none) door_run().site = reading.site;
        if (out != nullptr) *out = reading;
        return reading.problem == SiteSettingsProblem::none ? 0 : 1;
    }
};

// Lines that start with a semicolon or a space, and blank ones, do not count towards the eight.
// The source is chosen by the first letter of Gx and its path is the second word; the table name
// is raised to upper case, while the payee line is kept whole.
TEST_F(SiteSettingsTest, TakesEightLinesSkippingCommentsAndBlanks) {
    ASSERT_EQ(
        read_site("; comment\r\n\r\nTitle\r\n  indented is skipped\r\nGx C:\\BBS\\USERS extra\r\n"
                  ";another\r\n/srv/bbs/members\r\nd\r\nfive\r\nPayee Name Inc.\r\nseven\r\n"
                  "eight\r\nnever read\r\n"),
        0);
    EXPECT_EQ(door_run().site.user_data_source, USER_DATA_G);
    EXPECT_EQ(door_run().site.user_file_path, "C:\\BBS\\USERS");
    EXPECT_EQ(door_run().site.member_table_name, "/SRV/BBS/MEMBERS");
    EXPECT_EQ(door_run().site.id_requirement, 'D');
    EXPECT_EQ(door_run().site.payee_name, "Payee Name Inc.");
}

TEST_F(SiteSettingsTest, UnusableSectionsSayWhy) {
    const std::string long_name(80, 'M');
    struct Case {
        const char* name;
        std::string section;
        SiteSettingsProblem problem;
        int lines_taken;
        const char* sysop_message;
    } cases[] = {
        {"no section", "", SiteSettingsProblem::too_few_lines, 0, ""},
        {"five of eight, comments not counted", "; c\nt\nW\nM\n\n  x\nS\n5\n",
         SiteSettingsProblem::too_few_lines, 5, ""},
        {"table name one past its field", "t\nW\n" + long_name + "\nS\n5\nP\n7\n8\n",
         SiteSettingsProblem::table_name_too_long, 8,
         "Configuration file line 11: the member table name is longer than 79 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_run();
        SiteSettingsReading reading;
        ASSERT_EQ(read_site(c.section, &reading), 1);
        EXPECT_EQ(reading.problem, c.problem);
        EXPECT_EQ(reading.lines_taken, c.lines_taken);
        EXPECT_EQ(reading.sysop_message, c.sysop_message);
        EXPECT_TRUE(door_run().site.member_table_name.empty());  // nothing of it reaches the run
    }
}

// Letters are accepted in either case. An identity letter that is not recognised, such as x or 1,
// falls back to E.
TEST_F(SiteSettingsTest, SourceAndIdentityLetters) {
    struct Case {
        const char* source;
        UserDataSource expected_source;
        const char* id;
        char expected_id;
    } cases[] = {
        {"w", USER_DATA_W, "b", 'B'},    {"G", USER_DATA_G, "s", 'S'},
        {"N", USER_DATA_NONE, "x", 'E'}, {"none", USER_DATA_NONE, "1", 'E'},
        {"W", USER_DATA_W, "e", 'E'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        fresh_run();
        ASSERT_EQ(read_site(std::string("t\n") + c.source + "\nM\n" + c.id + "\n5\nP\n7\n8\n"), 0);
        EXPECT_EQ(door_run().site.user_data_source, c.expected_source);
        EXPECT_EQ(door_run().site.id_requirement, c.expected_id);
        EXPECT_TRUE(door_run().site.user_file_path.empty());  // a G line without a second word
    }
}

}  // namespace
}  // namespace quill
