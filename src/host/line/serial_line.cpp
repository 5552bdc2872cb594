#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "host/line/fd_line.h"
#include "host/os/clock.h"
#include "host/os/idle.h"
#include "host/os/os_state.h"
#include "host/os/signals.h"

namespace quill {

namespace {

struct SpeedCode {
    long speed;
    speed_t code;
};

constexpr SpeedCode SPEEDS[] = {{300, B300},     {600, B600},      {1200, B1200},   {2400, B2400},
                                {4800, B4800},   {9600, B9600},    {19200, B19200}, {38400, B38400},
                                {57600, B57600}, {115200, B115200}};

// The fastest standard speed not above the one asked for (300 at least).
speed_t speed_code(long speed) {
    speed_t code = B300;
    for (const SpeedCode& s : SPEEDS)
        if (s.speed <= speed) code = s.code;
    return code;
}

// A host serial port with a modem on it, driven through termios: the UART's
// divisor and line control set its speed and framing, DTR and RTS follow the
// modem control register, CTS and DCD come from the port's modem lines.
class SerialLine : public FdLine, public SerialControl {
public:
    SerialLine(int fd, const termios& original) : FdLine(fd, fd), fd_(fd), original_(original) {
        if (reports_modem_lines()) arm_carrier_poll();
    }
    ~SerialLine() override {
        // Only in the wait it was set in: another run's may hold the same id.
        OsState* bound = bound_os_state();
        if (bound != nullptr && &bound->idle == carrier_timer_state_) cancel_timer(carrier_timer_);
        restore();
        close(fd_);
    }

    bool carrier() override { return FdLine::carrier() && (modem_lines() & TIOCM_CAR); }
    bool cts() override { return (modem_lines() & TIOCM_CTS) != 0; }
    bool is_modem() override { return reports_modem_lines(); }
    SerialControl* serial_control() override { return this; }

    void set_line(long speed, int data_bits, char parity, int stop_bits) override {
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return;
        cfsetispeed(&t, speed_code(speed));
        cfsetospeed(&t, speed_code(speed));
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CMSPAR);
        t.c_cflag |= data_bits == 5 ? CS5 : data_bits == 6 ? CS6 : data_bits == 7 ? CS7 : CS8;
        if (parity != 'N') t.c_cflag |= PARENB;
        if (parity == 'O' || parity == 'M') t.c_cflag |= PARODD;
        if (parity == 'M' || parity == 'S') t.c_cflag |= CMSPAR;
        if (stop_bits == 2) t.c_cflag |= CSTOPB;
        tcsetattr(fd_, TCSANOW, &t);
    }

    void set_modem_control(bool dtr, bool rts) override {
        int raise = 0;
        int lower = 0;
        (dtr ? raise : lower) |= TIOCM_DTR;
        (rts ? raise : lower) |= TIOCM_RTS;
        if (raise) ioctl(fd_, TIOCMBIS, &raise);
        if (lower) ioctl(fd_, TIOCMBIC, &lower);
    }

    void set_flow_control(bool on) override {
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return;
        if (on) {
            t.c_cflag |= CRTSCTS;
        } else {
            t.c_cflag &= ~CRTSCTS;
        }
        tcsetattr(fd_, TCSANOW, &t);
    }

    void restore() override {
        FdLine::restore();
        if (put_back_) return;
        put_back_ = true;
        // The port's own settings come back, but never HUPCL: DTR stays up
        // after the door and the modem keeps the call for the BBS.
        termios t = original_;
        t.c_cflag &= ~HUPCL;
        tcsetattr(fd_, TCSANOW, &t);
    }

private:
    // A device that cannot report its modem lines (a pty, some USB
    // adapters) counts as one whose CTS and DCD are always up: its carrier
    // ends as a socket's does, at end of file, hang-up or a failed write.
    int modem_lines() {
        int lines = 0;
        if (ioctl(fd_, TIOCMGET, &lines) != 0) return TIOCM_CAR | TIOCM_CTS;
        return lines;
    }
    bool reports_modem_lines() {
        int lines = 0;
        return ioctl(fd_, TIOCMGET, &lines) == 0;
    }

    // DCD wakes no poll (CLOCAL): a timer wakes a waiting door once a
    // second, and the key loop it returns to looks at the carrier.
    void arm_carrier_poll() {
        carrier_timer_state_ = &os_state().idle;
        carrier_timer_ = add_timer(
            clock().monotonic_ms() + CARRIER_POLL_MS, [this] { arm_carrier_poll(); },
            TimerWaits::every_wait);
    }

    static constexpr int CARRIER_POLL_MS = 1000;

    int carrier_timer_ = 0;
    const IdleState* carrier_timer_state_ = nullptr;
    int fd_;
    termios original_;
    bool put_back_ = false;
};

}  // namespace

std::unique_ptr<HostLine> open_serial_line(const std::string& path, std::string* why) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why != nullptr) *why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    termios original{};
    if (tcgetattr(fd, &original) != 0) {
        if (why != nullptr) *why = path + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    termios t = original;
    cfmakeraw(&t);
    // The door watches DCD itself; CLOCAL keeps a dropped carrier from
    // hanging up the descriptor under it. No HUPCL: DTR is the door's.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(HUPCL | CRTSCTS);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        if (why != nullptr) *why = path + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return usable_line(std::make_unique<SerialLine>(fd, original), path, why);
}

}  // namespace quill
