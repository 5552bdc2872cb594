#include "host/line/host_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "door/door_run.h"
#include "host/line/fd_line.h"
#include "host/os/clock.h"
#include "host/os/idle.h"
#include "host/os/process_exit.h"
#include "host/os/signals.h"

namespace quill {
namespace {

// Reads until the line has nothing more at the moment. Zero bytes ends the loop whether the caller
// is quiet or has hung up, so a test tells the two apart with carrier().
std::string read_all(HostLine& line) {
    std::string got;
    uint8_t buf[256];
    for (std::size_t n = line.read(buf, sizeof buf); n > 0; n = line.read(buf, sizeof buf))
        got.append(reinterpret_cast<char*>(buf), n);
    return got;
}

// The door's own wait for input on the line (at most 100 ms).
void wait_for_input(HostLine& line) {
    add_idle_fd(line.poll_fd());
    idle_wait(100);
    remove_idle_fd(line.poll_fd());
}

// What the far end can read within a short while.
std::string peer_reads(int fd, std::size_t want, int timeout_ms = 1000) {
    // Ends when want bytes have come, at end of stream, on an error, or when one poll times out.
    // The timeout starts again for each poll, and one read takes up to 4096 bytes, so the result
    // can be longer than want: asking for 1 means "whatever the next read brings".
    std::string got;
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

void send_text(HostLine& line, const std::string& text) {
    line.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The line gets fds[0] for both input and output, and the test is the caller on fds[1].
class SocketLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        line = std::make_unique<FdLine>(fds[0], fds[0]);
    }
    void TearDown() override {
        // The line goes while its descriptor is still open; closing first would leave it holding a
        // number that may already belong to another file.
        line.reset();
        close(fds[0]);
        // A test that hangs up by closing fds[1] sets it to -1, so that it is not closed a second
        // time here.
        if (fds[1] >= 0) close(fds[1]);
    }

    int fds[2] = {-1, -1};
    std::unique_ptr<FdLine> line;
};

TEST_F(SocketLineTest, BytesGoBothWays) {
    EXPECT_EQ(read_all(*line), "");
    ASSERT_EQ(::write(fds[1], "Y\r", 2), 2);
    // Input is looked for again after the next wait.
    idle_wait(0);
    EXPECT_EQ(read_all(*line), "Y\r");
    send_text(*line, "hello\r\n");
    EXPECT_EQ(peer_reads(fds[1], 1, 50).size(), 0u);  // queued until the flush
    line->flush();
    EXPECT_EQ(peer_reads(fds[1], 7), "hello\r\n");
    EXPECT_TRUE(line->carrier());
    EXPECT_TRUE(line_cts(*line));
    EXPECT_EQ(line->poll_fd(), fds[0]);
}

TEST_F(SocketLineTest, InputIsSeenAfterAWaitOrAMillisecond) {
    // Between waits an empty read is not repeated at once (status reads
    // while a screen goes out); a wait or a millisecond later it is.
    EXPECT_EQ(read_all(*line), "");
    ASSERT_EQ(::write(fds[1], "a", 1), 1);
    // Two milliseconds, comfortably past the one after which an empty read is repeated, and with
    // no wait in between.
    usleep(2000);
    EXPECT_EQ(read_all(*line), "a");
    ASSERT_EQ(::write(fds[1], "b", 1), 1);
    idle_wait(0);
    EXPECT_EQ(read_all(*line), "b");
}

TEST_F(SocketLineTest, ManySmallWritesLeaveInOneFlush) {
    std::string screen;
    for (int i = 0; i < 3000; ++i)
        screen.push_back(static_cast<char>('0' + i % 10));
    for (char c : screen)
        line->write(reinterpret_cast<const uint8_t*>(&c), 1);
    line->flush();
    EXPECT_EQ(line->flushes(), 1);
    EXPECT_EQ(peer_reads(fds[1], screen.size()), screen);
}

TEST_F(SocketLineTest, LargeOutputGoesOutWithoutWaitingForTheFlush) {
    // Three times the threshold in a single write: with less than FLUSH_AT still queued
    // afterwards, more than two thirds must have left before flush is called.
    std::string big(3 * FdLine::FLUSH_AT, 'x');
    send_text(*line, big);
    EXPECT_LT(line->queued(), FdLine::FLUSH_AT);
    line->flush();
    EXPECT_EQ(peer_reads(fds[1], big.size()), big);
}

TEST_F(SocketLineTest, HangUpIsCarrierLoss) {
    ASSERT_EQ(::write(fds[1], "bye", 3), 3);
    close(fds[1]);
    fds[1] = -1;
    // Bytes sent before the hang-up are still delivered; the end of the stream behind them is what
    // drops the carrier.
    EXPECT_EQ(read_all(*line), "bye");
    EXPECT_FALSE(line->carrier());
}

TEST_F(SocketLineTest, FailedWriteIsCarrierLossWithoutSigpipe) {
    close(fds[1]);
    fds[1] = -1;
    // With SIGPIPE at its default this would end the test program.
    send_text(*line, "anyone there?");
    line->flush();
    EXPECT_FALSE(line->carrier());
}

TEST_F(SocketLineTest, FullHostShowsTheTransmitterBusy) {
    int small = 4096;
    // A small send buffer lets the kernel refuse output early, so the line's own queue begins to
    // fill.
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string chunk(8192, 'q');
    std::size_t queued_total = 0;
    // The bound of 16 times HIGH_WATER ends the loop even if the line never reports busy; the
    // check after it then fails instead of the test hanging.
    while (line->can_write() && queued_total < 16 * FdLine::HIGH_WATER) {
        send_text(*line, chunk);
        queued_total += chunk.size();
    }
    EXPECT_FALSE(line->can_write());
    EXPECT_TRUE(line->carrier());
    // Once the caller reads, the host takes more.
    std::size_t drained = 0;
    // Each pass takes at most 4096 bytes from the socket, and the flush moves queued output into
    // the room this made. Both conditions are needed: an empty queue can still leave bytes in the
    // socket that the caller has not read.
    for (int i = 0; i < 1000 && (line->queued() > 0 || drained < queued_total); ++i) {
        drained += peer_reads(fds[1], 1, 100).size();
        line->flush();
    }
    EXPECT_TRUE(line->can_write());
    EXPECT_EQ(drained, queued_total);
}

TEST_F(SocketLineTest, OutputTheHostRefusedGoesOutWhenTheWaitSeesRoom) {
    // No flush in between: the wait itself asks for POLLOUT while output
    // is queued and writes it once the caller has read some.
    int small = 4096;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string big(64 * 1024, 'z');
    send_text(*line, big);
    line->flush();
    ASSERT_GT(line->queued(), 0u);
    // The caller reads all the while; each wait ends as soon as the socket
    // has room again, and nothing but the waits writes the rest.
    // (The caller gives up a second after the last byte it got.)
    std::size_t drained = 0;
    std::atomic<bool> gave_up{false};
    std::thread caller([&] {
        drained = peer_reads(fds[1], big.size()).size();
        gave_up = true;
    });
    while (line->queued() > 0 && !gave_up)
        idle_wait(1000);
    caller.join();
    EXPECT_EQ(drained, big.size());
    EXPECT_EQ(line->queued(), 0u);
}

TEST_F(SocketLineTest, DrainWaitsUntilTheCallerHasReadEverything) {
    send_text(*line, "goodbye");
    // Written, but still in the socket: the caller has not read it.
    EXPECT_FALSE(line->drain(50));
    EXPECT_EQ(line->queued(), 0u);
    std::thread caller([&] { EXPECT_EQ(peer_reads(fds[1], 7), "goodbye"); });
    EXPECT_TRUE(line->drain(5000));
    caller.join();
    EXPECT_FALSE(line_is_modem(*line));
}

// A socket nobody reads, on a run of its own whose monotonic clock the test
// moves.
class StalledSocketTest : public SocketLineTest {
protected:
    void SetUp() override {
        begin_door_run();
        set_clock(&clock_);
        SocketLineTest::SetUp();
        int small = 4096;
        setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    }
    void TearDown() override {
        // Nobody will read what is queued: the line's restore need not wait.
        limit_line_waits(clock_.mono);
        SocketLineTest::TearDown();
        begin_door_run();
    }
    // More than the kernel takes: the rest waits in the line's queue.
    void fill() {
        send_text(*line, std::string(FdLine::HIGH_WATER, 'z'));
        line->flush();
        ASSERT_GT(line->queued(), 0u);
    }

    TestClock clock_;
};

TEST_F(StalledSocketTest, OutputNobodyTakesForTheStallLimitIsCarrierLoss) {
    fill();
    clock_.advance_ms(LINE_STALL_LIMIT_MS - 1);
    idle_wait(0);
    EXPECT_TRUE(line->carrier());
    // The caller reads a little: the stall counts from the byte taken last.
    EXPECT_GT(peer_reads(fds[1], FdLine::HIGH_WATER, 50).size(), 0u);
    idle_wait(100);
    ASSERT_GT(line->queued(), 0u);
    clock_.advance_ms(LINE_STALL_LIMIT_MS - 1);
    idle_wait(0);
    EXPECT_TRUE(line->carrier());
    clock_.advance_ms(1);
    idle_wait(0);
    EXPECT_FALSE(line->carrier());
}

TEST_F(StalledSocketTest, QueueIsBoundedAndAskedAgainOnlyWhenAWaitSeesRoom) {
    fill();
    const int flushes = line->flushes();
    // However much is sent meanwhile, the queue holds at most its limit and
    // the kernel is not asked again for every write.
    for (int i = 0; i < 64; ++i)
        send_text(*line, std::string(8192, 'y'));
    EXPECT_LE(line->queued(), FdLine::QUEUE_LIMIT);
    EXPECT_EQ(line->flushes(), flushes);
    EXPECT_FALSE(line->can_write());
    EXPECT_TRUE(line->carrier());
}

TEST_F(StalledSocketTest, RestoreAfterTheEndsDeadlineDropsWhatNobodyTook) {
    fill();
    limit_line_waits(clock_.mono);
    EXPECT_EQ(line_wait_allowed(5000), 0);
    line->restore();
    EXPECT_EQ(line->queued(), 0u);
    // Blocking again, and nothing is written to it any more.
    EXPECT_FALSE(fcntl(fds[0], F_GETFL) & O_NONBLOCK);
    send_text(*line, "late");
    line->flush();
    EXPECT_EQ(line->queued(), 0u);
}

TEST(PipeLineTest, DrainOfAPipeEndsOnceItIsWritten) {
    // A pipe cannot tell what its reader has taken: written is delivered.
    int in[2];
    int out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    {
        // The write end in[1] stays open during the test, so the line's input is merely quiet and
        // not at its end.
        FdLine line(in[0], out[1]);
        send_text(line, "bye");
        EXPECT_TRUE(line.drain(5000));
        EXPECT_EQ(peer_reads(out[0], 3), "bye");
    }
    for (int fd : {in[0], in[1], out[0], out[1]})
        close(fd);
}

TEST_F(SocketLineTest, DescriptorFlagsArePutBack) {
    // Taken from fds[1] because the fixture's line already made fds[0] non-blocking, so its flags
    // would no longer be the ones from before.
    int before = fcntl(fds[1], F_GETFL);
    FdLine other(fds[1], fds[1]);
    EXPECT_TRUE(fcntl(fds[1], F_GETFL) & O_NONBLOCK);
    other.restore();
    EXPECT_EQ(fcntl(fds[1], F_GETFL), before);
}

TEST(SignalTest, HangUpSignalDropsTheCarrierOfEveryLine) {
    install_signal_handling();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
        FdLine line(fds[0], fds[0]);
        // A line with no descriptor behind it shows that the hang-up signal counts for a line
        // whatever it runs over.
        MemoryLine memory;
        EXPECT_TRUE(line.carrier());
        // raise returns after the handler has run in this thread, so the checks below need no
        // wait.
        raise(SIGHUP);
        EXPECT_TRUE(hangup_signalled());
        EXPECT_FALSE(line.carrier());
        EXPECT_FALSE(memory.carrier());
        clear_hangup_signal();
        raise(SIGTERM);
        EXPECT_FALSE(line.carrier());
        clear_hangup_signal();
        EXPECT_TRUE(memory.carrier());
        raise(SIGPIPE);  // ignored
    }
    close(fds[0]);
    close(fds[1]);
    // Puts the signal actions back; otherwise the handlers would stay in place for the rest of the
    // test program.
    run_restore_hooks();
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(SignalTest, InterruptIsIgnoredUntilRestored) {
    ignore_interrupt_signal();
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    // Under the default action this would end the test program, so reaching the next line is
    // itself the check.
    raise(SIGINT);
    restore_interrupt_signal();
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    run_restore_hooks();
}

// A pty as the BBS gives it: the door on the slave side, the caller behind
// the master.
class PtyLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // O_NOCTTY, here and on the slave, keeps the pty from becoming the test program's
        // controlling terminal, where closing the master could raise a real SIGHUP. grantpt and
        // unlockpt have to come before the slave is opened.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        ASSERT_EQ(tcgetattr(slave, &cooked), 0);
    }
    void TearDown() override {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }

    int master = -1;
    int slave = -1;
    termios cooked{};
};

TEST_F(PtyLineTest, RawForTheRunAndRestoredAfter) {
    ASSERT_TRUE(cooked.c_lflag & ICANON);  // a fresh pty is cooked
    {
        FdLine line(slave, slave);
        line.make_terminals_raw();
        termios raw{};
        ASSERT_EQ(tcgetattr(slave, &raw), 0);
        // ICANON would hold input back until a whole line is typed, and ISIG would turn Ctrl-C
        // into a signal instead of a byte. Among the input flags below, IXON would swallow Ctrl-S
        // and Ctrl-Q.
        EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_FALSE(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON));
        EXPECT_FALSE(raw.c_oflag & OPOST);

        // Enter arrives as 0x0D, and nothing is echoed back to the caller.
        ASSERT_EQ(::write(master, "ab\r", 3), 3);
        std::string got;
        // Bytes may come in pieces, so they are gathered over at most 50 waits of 100 ms, about
        // five seconds.
        for (int i = 0; i < 50 && got.size() < 3; ++i) {
            wait_for_input(line);
            got += read_all(line);
        }
        EXPECT_EQ(got, "ab\r");
        send_text(line, "line\n");
        line.flush();
        EXPECT_EQ(peer_reads(master, 5), "line\n");  // no CR added

        line.restore();
    }
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, cooked.c_lflag);
    EXPECT_EQ(after.c_iflag, cooked.c_iflag);
    EXPECT_EQ(after.c_oflag, cooked.c_oflag);
    EXPECT_FALSE(fcntl(slave, F_GETFL) & O_NONBLOCK);
}

TEST_F(PtyLineTest, HangUpOfTheMasterIsCarrierLoss) {
    FdLine line(slave, slave);
    line.make_terminals_raw();
    EXPECT_TRUE(line.carrier());
    close(master);
    master = -1;
    read_all(line);
    EXPECT_FALSE(line.carrier());
}

TEST_F(PtyLineTest, SerialDeviceIsDrivenThroughTermios) {
    // A pty stands in for the serial port: it has termios but no modem
    // lines, so CTS and DCD count as up.
    termios start = cooked;
    start.c_cflag |= HUPCL;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &start), 0);
    std::string why;
    auto line = open_host_line_from_env(ptsname(master), &why);
    ASSERT_NE(line, nullptr) << why;

    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_FALSE(t.c_lflag & (ECHO | ICANON));
    EXPECT_FALSE(t.c_cflag & HUPCL);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(line->carrier());
    SerialControl* serial = line->serial_control();
    ASSERT_NE(serial, nullptr);
    EXPECT_TRUE(serial->cts());

    serial->set_line(19200, 7, 'E', 1);
    serial->set_flow_control(true);
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    // (A pty keeps the speed and the handshake; it drops framing bits.)
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    serial->set_line(2400, 8, 'N', 1);
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
    serial->set_line(9000, 8, 'N', 1);  // no such speed: the next one down
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));

    ASSERT_EQ(::write(master, "at\r", 3), 3);
    std::string got;
    for (int i = 0; i < 50 && got.size() < 3; ++i) {
        wait_for_input(*line);
        got += read_all(*line);
    }
    EXPECT_EQ(got, "at\r");
    send_text(*line, "OK\r\n");
    line->flush();
    EXPECT_EQ(peer_reads(master, 4), "OK\r\n");

    // The port's settings come back, except that HUPCL stays off: DTR is
    // left up for the BBS and the modem keeps the call.
    line.reset();
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_TRUE(t.c_lflag & ICANON);
    EXPECT_FALSE(t.c_cflag & HUPCL);
}

class LineFromEnvTest : public ::testing::Test {
protected:
    std::unique_ptr<HostLine> open_with(const std::string& value) {
        why.clear();
        return open_host_line_from_env(value, &why);
    }
    std::string why;
};

TEST_F(LineFromEnvTest, InheritedDescriptor) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    {
        auto line = open_with("fd:" + std::to_string(fds[0]));
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(::write(fds[1], "k", 1), 1);
        EXPECT_EQ(read_all(*line), "k");
        send_text(*line, "ok");
        line->flush();
        EXPECT_EQ(peer_reads(fds[1], 2), "ok");
    }
    close(fds[0]);
    close(fds[1]);
}

TEST_F(LineFromEnvTest, TcpConnection) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the kernel picks a free one; getsockname below reads back which it
    // was.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string port = std::to_string(ntohs(addr.sin_port));

    auto line = open_with("tcp:127.0.0.1:" + port);
    ASSERT_NE(line, nullptr) << why;
    // The kernel completes the connection from the listen backlog, so opening the line could
    // return before accept was called, and no second thread is needed.
    int caller = accept(listener, nullptr, nullptr);
    ASSERT_GE(caller, 0);
    ASSERT_EQ(::write(caller, "N", 1), 1);
    std::string got;
    for (int i = 0; i < 50 && got.empty(); ++i) {
        wait_for_input(*line);
        got = read_all(*line);
    }
    EXPECT_EQ(got, "N");
    send_text(*line, "\x1b[2J");
    line->flush();
    EXPECT_EQ(peer_reads(caller, 4), "\x1b[2J");
    close(caller);
    // The close takes a moment to arrive, and reading is what meets it, so the test waits and
    // reads until the carrier drops or 50 tries are used up.
    for (int i = 0; i < 50 && line->carrier(); ++i) {
        wait_for_input(*line);
        read_all(*line);
    }
    EXPECT_FALSE(line->carrier());
    line.reset();

    // Nobody listening any more: the connection is refused.
    close(listener);
    EXPECT_EQ(open_with("tcp:127.0.0.1:" + port), nullptr);
    EXPECT_FALSE(why.empty());
}

TEST_F(LineFromEnvTest, BadValuesFailToOpen) {
    // In order: a descriptor number not expected to be open, a missing number, one that is not a
    // number, an address without a port, one without a host, and a device that does not exist.
    // Each must give null and a reason.
    for (const char* value :
         {"fd:987", "fd:", "fd:x1", "tcp:nohostport", "tcp::23", "/dev/no-such-serial-device"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(open_with(value), nullptr);
        EXPECT_FALSE(why.empty());
    }
}

}  // namespace
}  // namespace quill
