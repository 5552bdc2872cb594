#include "host/os/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/bound_part.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quill-store-" + std::to_string(getpid()));
        fs::create_directories(root / "real");
        std::ofstream(root / "real" / "file") << "before\n";
    }
    void TearDown() override { fs::remove_all(root); }

    // Appends through open_store_file's rules; the errno or refusal.
    int append(const fs::path& path) { return append_whole(path.string(), "line\n", 5).err; }

    fs::path root;
};

// The door's own links are followed wherever they point, relative targets
// from the link's folder, chains link by link, a linked folder on the way;
// a dangling one of its own gets its file.
TEST_F(StoreFileTest, LinksOfTheDoorsOwnUserAreFollowed) {
    fs::create_directory_symlink(root / "real", root / "folder");
    fs::create_symlink("file", root / "real" / "relative");
    fs::create_symlink(root / "real" / "relative", root / "chain");
    fs::create_symlink(root / "real" / "new", root / "dangling");
    for (const fs::path& path : {root / "real" / "relative", root / "chain",
                                 root / "folder" / "file", root / "folder" / "relative"})
        EXPECT_EQ(append(path), 0) << path;
    EXPECT_EQ(contents(root / "real" / "file"), "before\nline\nline\nline\nline\n");
    EXPECT_EQ(append(root / "dangling"), 0);
    EXPECT_EQ(contents(root / "real" / "new"), "line\n");
    EXPECT_TRUE(fs::is_symlink(root / "dangling"));
}

TEST_F(StoreFileTest, AFileOfTwoNamesIsNeverWritten) {
    fs::create_hard_link(root / "real" / "file", root / "second");
    EXPECT_EQ(append(root / "second"), REFUSED_HARD_LINKS);
    EXPECT_EQ(append(root / "real" / "file"), REFUSED_HARD_LINKS);
    UpdateFile update = open_file_for_update((root / "second").string());
    EXPECT_LT(update.fd, 0);
    EXPECT_EQ(update.open_error.err, REFUSED_HARD_LINKS);
    EXPECT_EQ(contents(root / "real" / "file"), "before\n");
    EXPECT_NE(store_error_text(REFUSED_HARD_LINKS).find("taken line 3"), std::string::npos);
}

// Root may give a link away; an unprivileged run cannot make one of
// another user's, so there is nothing to test there.
TEST_F(StoreFileTest, ALinkOfAnotherUserIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a link another user owns";
    const fs::path link = root / "foreign";
    fs::create_symlink(root / "real" / "file", link);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    fs::create_symlink(link, root / "mine-then-foreign");
    fs::create_symlink(root / "real" / "never", root / "foreign-dangling");
    ASSERT_EQ(lchown((root / "foreign-dangling").c_str(), 65534, 65534), 0);
    for (const fs::path& path : {link, root / "mine-then-foreign", root / "foreign-dangling"}) {
        EXPECT_EQ(append(path), REFUSED_FOREIGN_LINK) << path;
        EXPECT_EQ(open_file_for_update(path.string()).open_error.err, REFUSED_FOREIGN_LINK) << path;
    }
    EXPECT_EQ(contents(root / "real" / "file"), "before\n");
    EXPECT_FALSE(fs::exists(root / "real" / "never"));
}

// What is not a regular file is refused without waiting on it.
TEST_F(StoreFileTest, AFifoIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    int reader = open((root / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(append(root / "fifo"), REFUSED_NOT_REGULAR);
    close(reader);
    EXPECT_EQ(append(root / "real"), EISDIR);
}

TEST_F(StoreFileTest, ACreatedFileCanStayOpen) {
    int fd = -1;
    ASSERT_FALSE(create_file_whole((root / "made").string(), "abc", 3, &fd).failed());
    ASSERT_GE(fd, 0);
    FileFacts facts;
    bool same = false;
    EXPECT_FALSE(name_is_file(fd, (root / "made").string(), facts, same).failed());
    EXPECT_TRUE(same);
    EXPECT_EQ(facts.links, 1u);
    EXPECT_EQ(facts.size, 3);
    close(fd);
    const SysError refused = create_file_whole((root / "made").string(), "x", 1, &fd);
    EXPECT_EQ(refused.err, EEXIST);
    EXPECT_STREQ(refused.call, "linkat");
    EXPECT_EQ(contents(root / "made"), "abc");
}

// The table of calls is the run's: a test's replacement reaches the file
// operations of its own run only, and the failure comes back naming the
// call. With no run bound, the system's calls serve.
TEST_F(StoreFileTest, AReplacedCallTableIsTheRunsOwn) {
    const std::string file = (root / "real" / "file").string();
    using BoundOs = testing::BoundPart<OsState, bound_os_state, bind_os_state>;
    {
        BoundOs run;
        SystemCalls calls = real_system_calls();
        calls.open = [](const char*, int, unsigned) {
            errno = EACCES;
            return -1;
        };
        set_system_calls(calls);
        const SysError refused = open_for_reading_error(file);
        EXPECT_EQ(refused.err, EACCES);
        EXPECT_STREQ(refused.call, "open");
        EXPECT_EQ(sys_error_text(refused), "Permission denied (open)");
        {
            BoundOs other;
            EXPECT_FALSE(open_for_reading_error(file).failed());
        }
        EXPECT_EQ(open_for_reading_error(file).err, EACCES);
    }
    EXPECT_FALSE(open_for_reading_error(file).failed());
}

}  // namespace
}  // namespace quill
