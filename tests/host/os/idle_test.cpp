#include "host/os/idle.h"

#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace quill {
namespace {

int64_t now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// How long one idle_wait(max_ms) took, in milliseconds.
int64_t timed_wait(int max_ms) {
    const int64_t start = now_ms();
    idle_wait(max_ms);
    return now_ms() - start;
}

// A source on one end of a socket pair; the test says what it asks for.
struct TestSource : WaitSource {
    int fd = -1;
    short events = POLLIN;
    int ready_calls = 0;
    short last_revents = 0;
    WaitSource* removes = nullptr;  // taken out of the wait from ready()

    int wait_fd() override { return fd; }
    short wait_events() override { return events; }
    void ready(short revents) override {
        ++ready_calls;
        last_revents = revents;
        if (removes != nullptr) remove_wait_source(removes);
    }
};

// The real poll() backend: these waits really sleep, so each bound is wide
// where the door's behaviour would be far off (5 s against "at once").
class IdleWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_idle_backend(nullptr);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    }
    void TearDown() override {
        remove_wait_source(&a);
        remove_wait_source(&b);
        remove_idle_fd(fds[0]);
        close(fds[0]);
        close(fds[1]);
    }

    int fds[2] = {-1, -1};
    TestSource a;
    TestSource b;
};

TEST_F(IdleWaitTest, InputOnAWatchedDescriptorEndsTheWaitAtOnce) {
    add_idle_fd(fds[0]);
    ASSERT_EQ(write(fds[1], "k", 1), 1);
    EXPECT_LT(timed_wait(5000), 1000);
}

TEST_F(IdleWaitTest, NothingReadySleepsTheWholeTime) {
    add_idle_fd(fds[0]);
    a.fd = fds[0];
    a.events = 0;  // a line with nothing queued asks for nothing
    add_wait_source(&a);
    EXPECT_GE(timed_wait(40), 35);
    EXPECT_EQ(a.ready_calls, 0);
}

TEST_F(IdleWaitTest, ASourceIsToldWhatWokeIt) {
    // A writable socket with output waiting: the wait ends, and the source
    // hears it was POLLOUT.
    a.fd = fds[0];
    a.events = POLLOUT;
    add_wait_source(&a);
    EXPECT_LT(timed_wait(5000), 1000);
    EXPECT_EQ(a.ready_calls, 1);
    EXPECT_TRUE(a.last_revents & POLLOUT);
}

TEST_F(IdleWaitTest, ASourceMayTakeAnotherOutOfTheWait) {
    a.fd = b.fd = fds[0];
    a.events = b.events = POLLOUT;
    add_wait_source(&a);
    add_wait_source(&b);
    a.removes = &b;
    idle_wait(5000);
    EXPECT_EQ(a.ready_calls, 1);
    EXPECT_EQ(b.ready_calls, 0);
}

TEST_F(IdleWaitTest, AHostTimerEndsTheWaitAndRunsThere) {
    // A modem's carrier: nothing on a descriptor tells when it drops.
    a.fd = fds[0];
    a.events = 0;
    add_wait_source(&a);
    int runs = 0;
    add_timer(
        now_ms() + 20, [&] { ++runs; }, TimerWaits::every_wait);
    EXPECT_LT(timed_wait(5000), 1000);
    EXPECT_EQ(runs, 1);
    // A door's timer is the key wait's: this wait neither ends for it nor runs it.
    add_timer(now_ms() + 20, [&] { ++runs; });
    EXPECT_GE(timed_wait(60), 55);
    EXPECT_EQ(runs, 1);
}

TEST_F(IdleWaitTest, AClosedDescriptorLeavesTheWait) {
    // Otherwise every later poll() would end at once on it.
    int spare = dup(fds[0]);
    ASSERT_GE(spare, 0);
    add_idle_fd(spare);
    close(spare);
    idle_wait(5000);
    EXPECT_GE(timed_wait(40), 35);
}

int wake_hook_runs = 0;
void count_wake() {
    ++wake_hook_runs;
}

TEST_F(IdleWaitTest, WakeHooksRunAfterEveryWait) {
    add_wake_hook(count_wake);
    const int before = wake_hook_runs;
    idle_wait(0);
    idle_sleep(0);
    EXPECT_EQ(wake_hook_runs, before + 2);
}

bool hook_takes_input = false;
void take_input_in_flush() {
    if (hook_takes_input) skip_next_sleep();
}

TEST_F(IdleWaitTest, InputTakenByAFlushHookEndsTheWaitAtOnce) {
    // The descriptor is drained by then: the poll alone would sleep.
    add_flush_hook(take_input_in_flush);
    hook_takes_input = true;
    EXPECT_LT(timed_wait(5000), 1000);
    hook_takes_input = false;
    EXPECT_GE(timed_wait(40), 35);
}

extern "C" void wake_on_usr1(int) {
    wake_from_signal();
}

class SignalWakeTest : public IdleWaitTest {
protected:
    void SetUp() override {
        IdleWaitTest::SetUp();
        open_signal_wake();
        struct sigaction act {};
        act.sa_handler = wake_on_usr1;
        sigemptyset(&act.sa_mask);
        sigaction(SIGUSR1, &act, &saved);
    }
    void TearDown() override {
        sigaction(SIGUSR1, &saved, nullptr);
        IdleWaitTest::TearDown();
    }
    struct sigaction saved {};
};

TEST_F(SignalWakeTest, ASignalJustBeforeTheWaitStillEndsIt) {
    // Between the door's last look at its flags and poll(): the pipe keeps it.
    raise(SIGUSR1);
    EXPECT_LT(timed_wait(5000), 1000);
    // Used up: the next wait sleeps again.
    EXPECT_GE(timed_wait(40), 35);
}

TEST_F(SignalWakeTest, ASignalDuringTheWaitEndsIt) {
    std::thread later([] {
        usleep(50'000);
        kill(getpid(), SIGUSR1);
    });
    const int64_t took = timed_wait(5000);
    later.join();
    EXPECT_LT(took, 2000);
}

}  // namespace
}  // namespace quill
