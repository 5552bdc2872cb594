/*
 * Tests the directory that holds the doors' sockets and the sockets themselves, with real files
 * and real connections. The first fixture gives each test an empty scratch directory; the second
 * adds a prepared run directory and one socket slot, which is closed before the tree is removed.
 * Serving, connecting and accepting all happen in one process, except where a forked child plays
 * another user. Two tests need root and are skipped without it.
 */
#include "host/watch/watch_socket.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/os/run_directory.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// Plays the user who is not the door's owner; the tests that use it run only as root.
constexpr uid_t NOBODY = 65534;

// Uses lstat, so a symbolic link is judged itself and not its target. The mask drops the file type
// and keeps the set-id and sticky bits: 040700 comes back as 0700.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class RunDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs that run side by side apart; the removal below clears
        // what an earlier process with the same id may have left.
        base = fs::temp_directory_path() / ("quill_rundir_" + std::to_string(getpid()));
        fs::remove_all(base);
        fs::create_directories(base);
    }
    void TearDown() override { fs::remove_all(base); }
    std::string at(const std::string& name) const { return (base / name).string(); }
    fs::path base;
};

TEST_F(RunDirectoryTest, ChosenFromTheEnvironment) {
    // The first argument wins and is used as it is; the second gets a quill directory below it;
    // with neither, the effective user id in the name keeps users apart under /tmp.
    EXPECT_EQ(run_directory_path("/srv/quill-run", "/run/user/7"), "/srv/quill-run");
    EXPECT_EQ(run_directory_path("", "/run/user/7"), "/run/user/7/quill");
    EXPECT_EQ(run_directory_path("", ""), "/tmp/quill-" + std::to_string(geteuid()));
}

// One BBS directory however it is named (DOS spelling, other case, a
// symbolic link, a trailing slash) has one key; two directories have two.
TEST_F(RunDirectoryTest, ABbsDirectoryHasOneKeyHoweverItIsNamed) {
    fs::create_directories(base / "Bbs" / "Node1");
    fs::create_directories(base / "other" / "Node1");
    fs::create_directory_symlink(base / "Bbs", base / "link");
    const std::string key = bbs_key(resolved_bbs_directory(at("Bbs/Node1")));
    ASSERT_EQ(key.size(), 8u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    for (const std::string& name :
         {at("Bbs/Node1/"), at("BBS/NODE1"), at("link/Node1"), base.string() + "\\bbs\\node1"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resolved_bbs_directory(name), at("Bbs/Node1"));
        EXPECT_EQ(bbs_key(resolved_bbs_directory(name)), key);
    }
    // Both directories end in Node1, so the key has to depend on the whole path and not on the
    // last name alone.
    EXPECT_NE(bbs_key(resolved_bbs_directory(at("other/Node1"))), key);
    EXPECT_EQ(node_socket_path("/run/q", 12, key), "/run/q/node12-" + key + ".sock");
}

// The listing takes a door's socket by its name alone: node<N>-<key>.sock
// with N of up to five digits and a key of eight lower-case hex digits.
TEST_F(RunDirectoryTest, TheListingFindsDoorSocketsByNameInNodeOrder) {
    const std::string a = "0000beef";
    const std::string b = "12345678";
    // Each name breaks the pattern in one place: node123456 has six digits, 0000bee only seven hex
    // digits, 0000BEEF is upper case, and .sock.old goes on after the ending.
    const char* others[] = {
        "node3-0000beef.lock",  "node3-0000BEEF.sock",      "node-0000beef.sock",
        "node3x-0000beef.sock", "node123456-12345678.sock", "node3-0000beef.sock.old",
        "node3-0000bee.sock",   "Node3-0000beef.sock",      "node3_0000beef.sock",
    };
    // Empty regular files are enough here, since the listing judges the name and not the file
    // type.
    auto touch = [this](const std::string& name) {
        std::FILE* f = std::fopen(at(name).c_str(), "w");
        ASSERT_NE(f, nullptr) << name;
        std::fclose(f);
    };
    // Created out of order on purpose. Sorted as text, node12 would come before node3; the cases
    // below want 3, 3, 7, 12, and for equal nodes the lower key first.
    for (const std::string& name : {"node12-" + a + ".sock", "node3-" + b + ".sock",
                                    "node3-" + a + ".sock", "node7-" + b + ".sock"})
        touch(name);
    for (const char* name : others)
        touch(name);

    struct Case {
        // An empty key asks for the sockets of every BBS.
        std::string key;
        std::vector<std::string> want;  // node:key
    };
    const Case cases[] = {
        {"", {"3:" + a, "3:" + b, "7:" + b, "12:" + a}},
        {a, {"3:" + a, "12:" + a}},
        {b, {"3:" + b, "7:" + b}},
        {"ffffffff", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key '" + c.key + "'");
        std::vector<std::string> got;
        for (const ServedNode& n : served_nodes(base.string(), c.key)) {
            got.push_back(std::to_string(n.node) + ":" + n.key);
            EXPECT_EQ(n.base, node_base_path(base.string(), n.node, n.key));
        }
        EXPECT_EQ(got, c.want);
    }
    // A missing directory lists as empty, like one without doors; run_directory_missing is what
    // tells the two apart.
    EXPECT_TRUE(served_nodes(at("missing"), "").empty());
    EXPECT_FALSE(run_directory_missing(base.string()));
    EXPECT_TRUE(run_directory_missing(at("missing")));
}

TEST_F(RunDirectoryTest, AMissingDirectoryIsCreatedForTheOwnerOnly) {
    const mode_t old_mask = umask(0);  // a careless umask does not open it up
    EXPECT_EQ(prepare_run_directory(at("run")), "");
    umask(old_mask);
    EXPECT_EQ(mode_of(at("run")), 0700u);
    EXPECT_EQ(prepare_run_directory(at("run")), "") << "an existing good one is used";
    // Only the last directory of the path is created; missing parents make it fail.
    EXPECT_NE(prepare_run_directory(at("no/such/parent")), "");
}

TEST_F(RunDirectoryTest, UnsafeDirectoriesAreRefusedWithTheReason) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
    fs::create_directories(at("good"));
    chmod(at("good").c_str(), 0700);
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below can capture nothing and get both paths as
        // arguments.
        void (*make)(const std::string& path, const std::string& good);
        const char* reason;
    };
    const Case cases[] = {
        {"world",
         [](const std::string& p, const std::string&) {
             mkdir(p.c_str(), 0700);
             // The mode given to mkdir is cut by the umask, while chmod sets it exactly.
             chmod(p.c_str(), 01777);
         },
         "open to group or others"},
        {"group",
         [](const std::string& p, const std::string&) {
             mkdir(p.c_str(), 0700);
             chmod(p.c_str(), 0750);
         },
         "open to group or others"},
        {"stranger",
         [](const std::string& p, const std::string&) {
             mkdir(p.c_str(), 0700);
             EXPECT_EQ(chown(p.c_str(), NOBODY, NOBODY), 0);
         },
         "belongs to another user"},
        {"link",
         [](const std::string& p, const std::string& good) {
             // The target is a directory that would pass by itself, so the refusal is due to the
             // link alone.
             EXPECT_EQ(symlink(good.c_str(), p.c_str()), 0);
         },
         "is a symbolic link"},
        {"file",
         [](const std::string& p, const std::string&) {
             std::FILE* f = std::fopen(p.c_str(), "w");
             std::fclose(f);
         },
         "is not a directory"},
    };
    for (const Case& c : cases) {
        const std::string path = at(c.name);
        c.make(path, at("good"));
        const std::string why = prepare_run_directory(path);
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_NE(why.find(path), std::string::npos) << c.name << ": the reason names the path";
        // The watcher refuses the same directories (root may use a stranger's).
        uid_t owner = 0;
        const std::string watcher_why = check_run_directory(path, &owner);
        if (std::string(c.name) == "stranger") {
            EXPECT_EQ(watcher_why, "");
            // The owner is handed back even though the check passes, so the caller learns whose
            // directory it is.
            EXPECT_EQ(owner, NOBODY);
        } else {
            EXPECT_NE(watcher_why, "") << c.name;
        }
    }
}

class NodeSocketTest : public RunDirectoryTest {
protected:
    void SetUp() override {
        RunDirectoryTest::SetUp();
        dir = at("run");
        ASSERT_EQ(prepare_run_directory(dir), "");
    }
    void TearDown() override {
        // Also runs after a test that closed the socket itself, so closing has to work a second
        // time on the same object.
        close_node_socket(served);
        RunDirectoryTest::TearDown();
    }
    std::string dir;
    NodeSocket served;
};

TEST_F(NodeSocketTest, ServesOnAnOwnerOnlySocketAndRemovesIt) {
    // With the umask cleared, the 0600 expected below must come from the serving code. The umask
    // is process-wide and is put back at once.
    const mode_t old_mask = umask(0);
    ASSERT_EQ(serve_node_socket(node_base_path(dir, 3, "0badcafe"), 3, "/bbs/a", served), "");
    umask(old_mask);
    EXPECT_EQ(served.path, dir + "/node3-0badcafe.sock");
    EXPECT_EQ(served_bbs_directory(dir + "/node3-0badcafe"), "/bbs/a");
    EXPECT_EQ(mode_of(served.path), 0600u);
    EXPECT_EQ(fs::status(served.path).type(), fs::file_type::socket);

    std::string why;
    // Succeeds before anyone accepts, because the kernel queues the connection on the listening
    // socket.
    const int fd = connect_node_socket(served.path, why);
    ASSERT_GE(fd, 0) << why;
    // A value set beforehand, so that the comparison shows the call really wrote the peer's id.
    uid_t peer = 12345;
    const int accepted = accept_connection(served.listen_fd, peer);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(peer, geteuid());
    EXPECT_TRUE(peer_may_watch(peer));
    uid_t door = 12345;
    EXPECT_TRUE(socket_peer_uid(fd, door));
    EXPECT_EQ(door, geteuid());
    close(accepted);
    close(fd);

    close_node_socket(served);
    EXPECT_FALSE(fs::exists(dir + "/node3-0badcafe.sock"));
}

TEST_F(NodeSocketTest, ALiveDoorsSocketIsNeverTakenOver) {
    ASSERT_EQ(serve_node_socket(node_base_path(dir, 1, "00000001"), 1, "/bbs/a", served), "");
    NodeSocket second;
    const std::string why =
        serve_node_socket(node_base_path(dir, 1, "00000001"), 1, "/bbs/a", second);
    EXPECT_NE(why.find("node 1 is already served by another door"), std::string::npos) << why;
    EXPECT_EQ(second.listen_fd, -1);
    // The first door still answers on its socket.
    std::string connect_why;
    const int fd = connect_node_socket(served.path, connect_why);
    EXPECT_GE(fd, 0) << connect_why;
    if (fd >= 0) close(fd);
    // Another node is free, and so is node 1 of another BBS.
    EXPECT_EQ(serve_node_socket(node_base_path(dir, 2, "00000001"), 2, "/bbs/a", second), "");
    close_node_socket(second);
    NodeSocket other_bbs;
    // The same node number under another key is another socket file, so the two do not collide.
    EXPECT_EQ(serve_node_socket(node_base_path(dir, 1, "00000002"), 1, "/bbs/b", other_bbs), "");
    EXPECT_NE(other_bbs.path, served.path);
    close_node_socket(other_bbs);
}

TEST_F(NodeSocketTest, ADeadDoorsSocketIsReplaced) {
    // What a door killed outright leaves: the socket file, nobody listening.
    const std::string path = node_socket_path(dir, 5, "00000005");
    const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing a bound socket does not remove its file, and listen was never called, so a
    // connection to the path is refused.
    close(dead);
    std::string why;
    EXPECT_LT(connect_node_socket(path, why), 0);
    EXPECT_EQ(why, "no door is serving it");

    ASSERT_EQ(serve_node_socket(node_base_path(dir, 5, "00000005"), 5, "/bbs/a", served), "");
    const int fd = connect_node_socket(path, why);
    EXPECT_GE(fd, 0) << why;
    if (fd >= 0) close(fd);
}

// Another user who can reach the socket (here: through file-system rights
// kept by a saved root uid) is still known as that user to the door.
TEST_F(NodeSocketTest, AnotherUsersConnectionIsKnownAsTheirs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ASSERT_EQ(serve_node_socket(node_base_path(dir, 4, "00000004"), 4, "/bbs/a", served), "");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, as the process could not change it freely once it is no longer
        // root. The saved ids stay 0, which is what lets setfsuid below succeed: files are then
        // opened as root, while the effective id the door sees is NOBODY.
        if (setresgid(NOBODY, NOBODY, 0) != 0 || setresuid(NOBODY, NOBODY, 0) != 0) _exit(2);
        setfsuid(0);
        std::string why;
        const int fd = connect_node_socket(served.path, why);
        if (fd < 0) _exit(3);
        char b = 0;
        // The door closes it without a byte: the read sees the end.
        const ssize_t n = read(fd, &b, 1);
        // The exit codes tell the failing step apart: 2 for changing user, 3 for connecting, 4 for
        // a read that did not see the end. _exit skips the cleanup the child inherited from the
        // test program.
        _exit(n == 0 ? 0 : 4);
    }
    uid_t peer = 0;
    int accepted = -1;
    // The child may not have connected yet, so this tries up to 200 times with 10 ms between,
    // about two seconds in all.
    for (int i = 0; i < 200 && accepted < 0; ++i) {
        accepted = accept_connection(served.listen_fd, peer);
        if (accepted < 0) usleep(10'000);
    }
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(peer, NOBODY);
    EXPECT_FALSE(peer_may_watch(peer));
    // The child is blocked in its read until this close; it must come before waitpid, or both
    // would wait for each other.
    close(accepted);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quill
