#include "host/os/dos_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quill {
namespace {

namespace fs = std::filesystem;

class DosPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quill-path-" + std::to_string(getpid()));
        fs::create_directories(root / "srv" / "Bbs" / "node1");
        std::ofstream(root / "srv" / "Bbs" / "door.sys") << "x";
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(DosPathTest, ResolvesEachComponentCaseBlind) {
    std::string base = root.string();
    struct Case {
        std::string in, out;
    } cases[] = {
        {base + "/SRV/BBS/DOOR.SYS", base + "/srv/Bbs/door.sys"},
        {base + "\\srv\\bbs\\Door.Sys", base + "/srv/Bbs/door.sys"},
        {base + "/SRV/BBS/NODE1/", base + "/srv/Bbs/node1"},
        // A new file keeps the door's spelling in the resolved directory.
        {base + "/SRV/BBS/MEMBERS.dbf", base + "/srv/Bbs/MEMBERS.dbf"},
        // Below a missing directory nothing is guessed.
        {base + "/SRV/NEW/DOOR.SYS", base + "/srv/NEW/DOOR.SYS"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_dos_path(c.in), c.out) << c.in;
}

// Only a directory that cannot be looked in stops a path short; a name that
// is simply not there, or a file on the way, leaves nothing to blame but the
// path itself. (Root passes every permission, so a loop stands in for a
// directory that cannot be searched.)
TEST_F(DosPathTest, SaysWhereALookUpStoppedShort) {
    const std::string base = root.string();
    fs::create_symlink("loop", root / "srv" / "loop");
    const struct {
        std::string in, directory, rest;
        bool stopped;
    } cases[] = {
        {base + "/SRV/BBS/DOOR.SYS", "", "", false},
        {base + "/SRV/BBS/MEMBERS.dbf", "", "", false},           // a new file
        {base + "/SRV/NEW/MEMBERS.dbf", "", "", false},           // a folder not there
        {base + "/SRV/BBS/DOOR.SYS/MEMBERS.dbf", "", "", false},  // a file on the way
        {base + "/SRV/LOOP/BILLS/MEMBERS.dbf", base + "/srv/loop", "BILLS/MEMBERS.dbf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const DosPathStop stop = dos_path_stop(c.in);
        EXPECT_EQ(stop.error != 0, c.stopped);
        EXPECT_EQ(stop.directory, c.directory);
        EXPECT_EQ(stop.rest, c.rest);
    }
}

TEST_F(DosPathTest, RelativePathsAndJoins) {
    fs::path old = fs::current_path();
    fs::current_path(root / "srv");
    EXPECT_EQ(resolve_dos_path("BBS\\DOOR.SYS"), "Bbs/door.sys");
    EXPECT_EQ(resolve_dos_path("welcome.scr"), "welcome.scr");
    fs::current_path(old);
    EXPECT_EQ(join_dos_path("C:\\BBS", "DOOR.SYS"), "C:\\BBS/DOOR.SYS");
    EXPECT_EQ(join_dos_path("/srv/bbs/", "DOOR.SYS"), "/srv/bbs/DOOR.SYS");
    EXPECT_EQ(join_dos_path("", "DOOR.SYS"), "DOOR.SYS");
}

TEST_F(DosPathTest, TextModeReading) {
    struct Case {
        std::string bytes;
        std::string text;  // what the reader gives, line ends as "\n"
    } cases[] = {
        {"one\r\ntwo\r\n", "one\ntwo\n"},
        {"one\ntwo\n", "one\ntwo\n"},
        {"one\r\ntwo", "one\ntwo"},           // no last line end
        {"one\r\n\x1aignored\r\n", "one\n"},  // Ctrl-Z ends the file
        {"a\rb\r\n", "a\rb\n"},               // a lone CR is a character
        {"last\r", "last"},                   // a CR at the very end is the line end
        {"", ""},
    };
    fs::path file = root / "T.TXT";
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary) << c.bytes;
        DosTextReader reader = open_dos_text((root / "t.txt").string());
        ASSERT_TRUE(reader.is_open());
        std::string got;
        for (int ch = reader.get(); ch != EOF; ch = reader.get())
            got += static_cast<char>(ch);
        EXPECT_EQ(got, c.text) << c.bytes;
    }
    std::ofstream(file, std::ios::binary) << "first line\r\nsecond\r\n";
    DosTextReader reader = open_dos_text(file.string());
    char buf[6];
    ASSERT_NE(reader.gets(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "first");  // fgets semantics: at most size - 1 characters
    EXPECT_FALSE(open_dos_text((root / "missing").string()).is_open());
}

}  // namespace
}  // namespace quill
