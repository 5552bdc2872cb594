// The whole door over each of the four interfaces of configuration line 5:
// the same caller gets the same bytes whichever hardware carries them.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run_sequence.h"
#include "door/door_opening.h"
#include "door/door_run.h"
#include "drivers/driver_state.h"
#include "drivers/int14_fossil_driver.h"
#include "drivers/port.h"
#include "host/os/idle.h"
#include "model/door_session.h"
#include "pc/bios_int14.h"
#include "pc/interface_models.h"
#include "pc/pc_machine.h"
#include "support/door_fixture.h"

namespace quill::testing {
namespace {

namespace fs = std::filesystem;

struct Interface {
    const char* line5;
    const char* line6;
    const char* line7;
    const char* line8;
};

// A caller who answers each prompt once it has appeared on the screen, as a
// person would: bytes typed ahead would be purged by the door's pauses, and
// how many of them reach the door before a purge depends on the hardware.
struct PromptedCaller : MemoryLine {
    struct Step {
        std::string prompt;
        std::string answer;
    };
    std::vector<Step> script;
    std::size_t step = 0;
    std::size_t seen = 0;  // how far into the sent bytes prompts were found
    bool hang_up_at_end = false;

    // Each search starts behind the last prompt found, so a prompt that appears twice needs a
    // second showing: the third step of DECLINE repeats the text of the first, and is answered
    // only under the goodbye screen. The loop goes on in case several prompts have been shown
    // since the last look. A step with an empty answer just moves the script forward.
    void release() {
        while (step < script.size()) {
            std::string shown = sent();
            std::size_t at = shown.find(script[step].prompt, seen);
            if (at == std::string::npos) return;
            seen = at + script[step].prompt.size();
            input += script[step].answer;
            ++step;
        }
    }
    std::size_t read(uint8_t* buf, std::size_t max) override {
        release();
        return MemoryLine::read(buf, max);
    }
    bool carrier() override {
        release();
        // The caller hangs up only when the whole script has been played and the door has read
        // every answer. With an empty script both hold from the start, so the carrier is already
        // down at the first look.
        if (hang_up_at_end && step == script.size() && input.empty()) return false;
        return MemoryLine::carrier();
    }
};

// The caller declines at the welcome screen: the door pages its screens,
// takes one answer and returns to the BBS quietly.
const std::vector<PromptedCaller::Step> DECLINE = {
    {"Press [ENTER] key to continue...", "\r"},
    {"Press [Y] to continue or any other to quit: ", "N\r"},
    {"Press [ENTER] key to continue...", "\r"},  // under GOODBYE.SCR
};

const Interface STANDARD = {"Standard", "0", "0", "0"};
const Interface DIGIBOARD = {"DigiBoard", "D000", "324", "2"};
const Interface INT14 = {"INT14/EBIOS", "0", "0", "1"};
const Interface FOSSIL = {"Fossil", "0", "0", "0"};

class InterfaceDoorTest : public DoorFixture {
protected:
    void SetUp() override {
        DoorFixture::SetUp();
        old_dir_ = fs::current_path();
        // The process number and the test name keep tests that run side by side out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("quill-iface-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        fs::current_path(dir_);
        write("WELCOME.SCR", "Welcome to the check door\r\n");
        write("THANKS.SCR", "Thank you for your draft\r\n");
        write("GOODBYE.SCR", "No draft taken, goodbye\r\n");
    }
    void TearDown() override {
        DoorFixture::TearDown();
        // The working directory belongs to the whole process, so the test leaves the directory
        // before it is removed.
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }

    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps each "\r\n" exactly as given. The temporary stream closes at the end
        // of the statement, so the file is complete when write() returns.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    void write_bbs(const Interface& iface, const std::string& dte_speed) {
        std::string cfg;
        for (const std::string& l : std::vector<std::string>{
                 dir_.string(), "Harbourlight BBS", "4", "3F8", iface.line5, iface.line6,
                 iface.line7, iface.line8, "; QUILL's own section", "QUILL check drafts", "N",
                 "MEMBERS", "E", "-", "Harbourlight Online Services", "-", "-"})
            cfg += l + "\r\n";
        write("QUILL.CFG", cfg);
        std::string drop;
        // The fifth entry, dte_speed, is the one the interfaces are opened with; the tests find
        // 38400 in the models and not the 14400 of the second entry.
        for (const std::string& l : std::vector<std::string>{"COM1:",
                                                             "14400",
                                                             "8",
                                                             "1",
                                                             dte_speed,
                                                             "Y",
                                                             "N",
                                                             "Y",
                                                             "Y",
                                                             "JOHN Q PUBLIC",
                                                             "SPRINGFIELD, IL",
                                                             "217-555-0100",
                                                             "217-555-0199",
                                                             "SECRET",
                                                             "50",
                                                             "12",
                                                             "11/30/26",
                                                             "3600",
                                                             "60",
                                                             "GR",
                                                             "24",
                                                             "N",
                                                             "1,2,3",
                                                             "1",
                                                             "12/31/27",
                                                             "5",
                                                             "Z",
                                                             "3",
                                                             "10",
                                                             "0",
                                                             "9999",
                                                             "07/04/76",
                                                             "C:\\BBS",
                                                             "C:\\BBS\\GEN",
                                                             "Ray Sysop"})
            drop += l + "\r\n";
        write("DOOR.SYS", drop);
    }

    // One run of the door with the scripted caller; the exit status out.
    int run(const Interface& iface, const std::vector<PromptedCaller::Step>& script,
            const std::string& dte = "38400", bool hang_up_at_end = false) {
        write_bbs(iface, dte);
        caller = PromptedCaller{};
        caller.script = script;
        caller.hang_up_at_end = hang_up_at_end;
        // The line is passed as a pointer to a member of the fixture, and the same object is
        // reused by the next run with fresh contents.
        set_host_line(&caller);
        std::string cfg = (dir_ / "QUILL.CFG").string();
        std::vector<char*> argv = {const_cast<char*>("quill"), cfg.data()};
        int status = NO_EXIT;
        // The door can finish in two ways: run_door() returns a status, or the run is left from
        // somewhere deeper and run_to_exit() reports that status. NO_EXIT marks the first case, in
        // which the returned value counts.
        int thrown = run_to_exit([&] { status = run_door(2, argv.data()); });
        run_flush_hooks();  // as main does on the way out
        return thrown != NO_EXIT ? thrown : status;
    }

    // What the interface's model shows after a run, before the next SetUp.
    void next_run() {
        // Only the base class is taken down and set up again, so the directory and its screen
        // files stay for the next run. The clock starts afresh, which gives every run the same
        // times, and the working directory is set once more.
        DoorFixture::TearDown();
        DoorFixture::SetUp();
        clock_ = TestClock{};
        fs::current_path(dir_);
    }

    std::string caller_bytes() const { return caller.sent(); }

    PromptedCaller caller;
    fs::path old_dir_;
    fs::path dir_;
};

TEST_F(InterfaceDoorTest, EveryInterfaceGivesTheCallerTheSameSession) {
    ASSERT_EQ(run(STANDARD, DECLINE), 0);
    const std::string expected = caller_bytes();
    // The reference session is checked by itself first. Without this, two runs that failed in the
    // same way, or both timed out at a prompt, would still compare as equal.
    ASSERT_NE(expected.find("Welcome to the check door"), std::string::npos);
    ASSERT_NE(expected.find("No draft taken, goodbye"), std::string::npos);
    ASSERT_EQ(expected.find("No Response"), std::string::npos);

    for (const Interface& iface : {DIGIBOARD, INT14, FOSSIL}) {
        SCOPED_TRACE(iface.line5);
        next_run();
        EXPECT_EQ(run(iface, DECLINE), 0);
        EXPECT_EQ(caller_bytes(), expected);
        EXPECT_EQ(driver_state().port.active_interface, door_run().session.com_interface);
    }
    // The FOSSIL driver stays initialised for the BBS after a quiet exit.
    ASSERT_NE(installed_fossil(), nullptr);
    // FOSSIL comes last in the list and no next_run() follows it, so the model of that run can
    // still be examined here.
    EXPECT_TRUE(installed_fossil()->initialised);
    EXPECT_TRUE(installed_fossil()->dtr);
    EXPECT_EQ(installed_fossil()->speed, 38400);
}

TEST_F(InterfaceDoorTest, ModelsCarryTheLineTheDoorAskedFor) {
    ASSERT_EQ(run(DIGIBOARD, DECLINE), 0);
    ASSERT_NE(installed_digiboard(), nullptr);
    EXPECT_EQ(installed_digiboard()->speed, 38400);
    EXPECT_TRUE(installed_digiboard()->dtr);
    EXPECT_TRUE(installed_digiboard()->rts);
    next_run();
    ASSERT_EQ(run(INT14, DECLINE), 0);
    ASSERT_NE(installed_ebios(), nullptr);
    EXPECT_EQ(installed_ebios()->speed, 38400);
    EXPECT_TRUE(installed_ebios()->flow_control);
    for (const Int14Registers& r : installed_ebios()->calls)
        EXPECT_EQ(r.dx, 1);
}

TEST_F(InterfaceDoorTest, FossilAt57600KeepsItsOwnSpeedAndTheDoorGoesOn) {
    ASSERT_EQ(run(STANDARD, DECLINE, "57600"), 0);
    const std::string expected = caller_bytes();
    next_run();
    EXPECT_EQ(run(FOSSIL, DECLINE, "57600"), 0);
    EXPECT_EQ(caller_bytes(), expected);
    ASSERT_NE(installed_fossil(), nullptr);
    EXPECT_EQ(installed_fossil()->speed, 2400);  // as the driver was loaded
    // AH = 00h is the call that sets speed and line format. FOSSIL has no code for 57600, so it
    // must not be made at all, and the refusal must not stop the door.
    for (const Int14Registers& r : installed_fossil()->calls)
        EXPECT_NE(r.ah(), 0x00);
}

TEST_F(InterfaceDoorTest, CallerHangingUpEndsTheRunOnEveryInterface) {
    // The caller leaves at the first pause; each interface reports the lost
    // carrier and the door ends at once, with nothing more sent.
    const std::vector<PromptedCaller::Step> leave = {{"Press [ENTER] key to continue...", ""}};
    // This run sets the standard for the others: -99 is the status after a lost carrier, and the
    // bytes sent up to that moment must be the same on each interface.
    ASSERT_EQ(run(STANDARD, leave, "38400", true), -99);
    const std::string expected = caller_bytes();
    for (const Interface& iface : {DIGIBOARD, INT14, FOSSIL}) {
        SCOPED_TRACE(iface.line5);
        next_run();
        EXPECT_EQ(run(iface, leave, "38400", true), -99);
        EXPECT_EQ(caller_bytes(), expected);
    }
}

TEST_F(InterfaceDoorTest, LostCarrierClosesTheFossilByItsKind) {
    for (bool extended : {true, false}) {
        SCOPED_TRACE(extended);
        next_run();
        set_fossil_model_extended(extended);
        // The empty script has the carrier down from the first look, so the run ends by hanging
        // up. Unlike the quiet exit, which leaves the driver initialised, this end must close it,
        // with the call that fits its kind.
        EXPECT_EQ(run(FOSSIL, {}, "38400", true), -99);
        ASSERT_NE(installed_fossil(), nullptr);
        EXPECT_FALSE(installed_fossil()->initialised);
        EXPECT_EQ(installed_fossil()->closed_with, extended ? 0x1D : 0x05);
        EXPECT_EQ(driver_state().port.active_interface, IFACE_STANDARD);
    }
}

TEST_F(InterfaceDoorTest, RefusedOpensEndTheRunWithStatusOne) {
    struct Case {
        Interface iface;
        const char* dte;
    };
    // Each case breaks one rule of the open: 115200 is above 65535, 14400 and 600 have no code on
    // their interface, and channel 0 lies below the first channel.
    const Case cases[] = {
        {DIGIBOARD, "115200"},  // above 16 bits
        {DIGIBOARD, "14400"},   // not in the adapter's table
        {INT14, "600"},
        {{"DigiBoard", "D000", "324", "0"}, "38400"},  // channels count from 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.iface.line5) + " " + c.dte);
        next_run();
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int status = run(c.iface, DECLINE, c.dte);
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        // Both outputs are joined because the test asks only that the message appears, not on
        // which of the two streams.
        EXPECT_NE((out + err).find("Cannot Open Communications Port!\r\n"), std::string::npos);
        EXPECT_EQ(caller_bytes().find("Welcome"), std::string::npos);
    }
}

TEST_F(InterfaceDoorTest, NoFossilSignatureRefusesTheOpen) {
    write_bbs(FOSSIL, "38400");
    // The steps before the open are done by hand because run() would go through the whole door,
    // leaving no point at which to take the handler away. The session fields select a remote
    // caller on FOSSIL port 0, the hardware is installed from them, and only then is interrupt 14h
    // emptied, so that the open finds no signature.
    door_run().session.local_mode = false;
    door_run().session.com_interface = IFACE_FOSSIL;
    door_run().session.com_port = 0;
    ASSERT_TRUE(install_serial_hardware(port_settings_of(door_run().session, door_run().settings)));
    install_int14_handler(nullptr);  // nothing resident on interrupt 14h
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    int status = run_to_exit([] { open_door_port(); });
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE((out + err).find("Cannot Open Communications Port!\r\n"), std::string::npos);
    EXPECT_EQ(driver_state().port.active_interface, IFACE_STANDARD);
}

}  // namespace
}  // namespace quill::testing
