"""A caller whose line stops taking output for a while (a slow link, a
terminal scrolled back): with every serial interface the door sleeps until
the line takes more, loses no byte of the screen, and still notices at once
when the caller hangs up meanwhile. A line that never takes more (a stalled
relay, a half-dead connection, a terminal nobody reads) holds the node no
longer than the caller's time and the end's ten seconds, and one that takes
nothing for four minutes counts as a lost carrier."""

import fcntl
import os
import pty
import select
import struct
import subprocess
import termios
import time
import unittest

import door_harness as h
from door_case import DoorCase

# Configuration line 5, with lines 6-8 where the interface needs them.
INTERFACES = {
    "Standard": ["0", "0", "0"],
    "DigiBoard": ["D000", "324", "1"],
    "INT14/EBIOS": ["0", "0", "0"],
    "Fossil": ["0", "0", "0"],
}

# A welcome file of many pages; the caller answers PAGES of their prompts in
# one go and then stops reading, so the door has far more to send than the
# line holds (the door's own queue, the adapter's and the kernel's).
FILE_LINES = ["Line %04d of the long welcome file, with words to fill it." % i for i in range(900)]
PAGES = 60
LAST_LINE = FILE_LINES[PAGES * 9 + 8]
PAGE_PROMPT = "[N]o to quit"
LINE_BUFFER = 8192
STALL = 1.5


def unread(sock):
    """Bytes the door has handed to the kernel that the caller has not read."""
    return struct.unpack("i", fcntl.ioctl(sock, termios.FIONREAD, b"\0\0\0\0"))[0]


def line_full(sock, quiet=0.5, timeout=30):
    """Waits until the door has put nothing more on the line for `quiet` seconds."""
    deadline = time.monotonic() + timeout
    held = unread(sock)
    while time.monotonic() < deadline:
        time.sleep(quiet)
        now = unread(sock)
        if now == held and now > 0:
            return True
        held = now
    return False


def demand(pid):
    """Seconds pid's threads have run or waited to run (/proc/PID/task/*/schedstat):
    near the wall time for a process that is always runnable, whatever the load."""
    total = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
            on_cpu, waiting, _ = f.read().split()
        total += int(on_cpu) + int(waiting)
    return total / 1e9


class Spinner:
    """A process that never sleeps: what a door polling in a loop would look like."""

    def __enter__(self):
        self.proc = subprocess.Popen(["/bin/sh", "-c", "while :; do :; done"])
        self.pid = self.proc.pid
        time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()


class StalledCase(DoorCase):
    def long_file_door(self, interface):
        bbs = self.bbs("ansi")
        lines = h.config_lines(bbs.dir, interface=interface, table=bbs.table)
        lines[5:8] = INTERFACES[interface]
        bbs.write_config(lines=lines)
        bbs.write(os.path.join(bbs.root, "WELCOME.SCR"), h.crlf(FILE_LINES))
        door = self.door(bbs, line_buffer=LINE_BUFFER)
        door.expect(PAGE_PROMPT)
        door.settle(0.3)
        return door

    def at_last_page(self, door):
        """Reads on until the door waits at the prompt after PAGES pages."""
        door.expect(LAST_LINE, timeout=30)
        door.expect(PAGE_PROMPT)
        door.settle(0.3)
        return door.received


class StalledLine(StalledCase):
    def test_a_stalled_line_gets_every_byte_and_the_door_sleeps_meanwhile(self):
        # What a caller who keeps reading gets, on the standard interface.
        door = self.long_file_door("Standard")
        door.send("\r" * PAGES)
        reference = self.at_last_page(door)
        door.hang_up()
        self.finish(door, 157)

        for interface in INTERFACES:
            with self.subTest(interface=interface):
                door = self.long_file_door(interface)
                door.send("\r" * PAGES)
                # The door fills the line, however long a loaded machine makes
                # that take; then it waits beside a process that never does.
                self.assertTrue(line_full(door.sock), "the line never stopped filling")
                with Spinner() as spinner:
                    door_before, spinner_before = demand(door.proc.pid), demand(spinner.pid)
                    woke, started = h.wakeups(door.proc.pid), time.monotonic()
                    time.sleep(STALL)
                    wall = time.monotonic() - started
                    door_share = (demand(door.proc.pid) - door_before) / wall
                    spinner_share = (demand(spinner.pid) - spinner_before) / wall
                    woke = h.wakeups(door.proc.pid) - woke
                held = len(door.received) + unread(door.sock)
                self.assertLess(held, len(reference) - 100000, "the line never filled")
                self.assertIsNone(door.proc.poll())

                received = self.at_last_page(door)
                faults = []
                if received != reference:
                    at = next((i for i, (a, b) in enumerate(zip(received, reference)) if a != b),
                              min(len(received), len(reference)))
                    faults.append("%d bytes where %d were sent unstalled, differing from byte "
                                  "%d: got %r, wanted %r" % (len(received), len(reference), at,
                                                              received[at:at + 40],
                                                              reference[at:at + 40]))
                # A door that polled the full line in a loop would want a CPU
                # all the time, as the spinner does, however loaded the
                # machine; one that naps (a pass every 10 ms) wants little
                # (2-3 %, a third with two dozen spinners more on 15 cores). A
                # loop that napped far shorter shows as wake-ups.
                if door_share >= 0.75 * spinner_share:
                    faults.append("the door wanted a CPU %.0f %% of the stall, a spinning "
                                  "process beside it %.0f %%"
                                  % (100 * door_share, 100 * spinner_share))
                if woke > 250 * wall:
                    faults.append("%d wake-ups in %.2f s of stall" % (woke, wall))
                self.assertFalse(faults, "; ".join(faults))
                door.hang_up()
                self.finish(door, 157)


class HangUpWhileStalled(StalledCase):
    def test_a_caller_who_hangs_up_on_a_full_line_ends_the_door_at_once(self):
        for interface in INTERFACES:
            with self.subTest(interface=interface):
                door = self.long_file_door(interface)
                door.send("\r" * PAGES)
                time.sleep(0.8)
                self.assertIsNone(door.proc.poll(), "the door ended while its line was full")
                hung_up = time.monotonic()
                door.hang_up()
                self.finish(door, 157, timeout=10)
                self.assertLess(time.monotonic() - hung_up, 2.0, "seconds to notice the hang-up")


# The long welcome file of the runs that never read again: more than the
# door's queue and the kernel's buffers hold together.
ENDLESS_LINES = ["Line %04d of the long welcome file, with words to fill it." % i
                 for i in range(6000)]
END_DRAIN = 10
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def stall_share(pid, seconds=1.5):
    """(the door's, a spinner's) demand for a CPU over the same few seconds."""
    with Spinner() as spinner:
        door_before, spinner_before = demand(pid), demand(spinner.pid)
        started = time.monotonic()
        time.sleep(seconds)
        wall = time.monotonic() - started
        return ((demand(pid) - door_before) / wall,
                (demand(spinner.pid) - spinner_before) / wall)


class NeverReadCase(DoorCase):
    def endless_bbs(self, minutes):
        bbs = self.bbs("ansi", door_sys={"minutes": minutes})
        bbs.write(os.path.join(bbs.root, "WELCOME.SCR"), h.crlf(ENDLESS_LINES))
        return bbs

    def check_stalled_end(self, proc, started, minutes, status):
        """The door, whose caller stopped reading, sleeps, then ends in time
        with status."""
        self.assertIsNone(proc.poll(), "the door ended before its time")
        door_share, spinner_share = stall_share(proc.pid)
        self.assertLess(door_share, 0.75 * spinner_share,
                        "the door wanted a CPU %.0f %% of the stall, a spinning process "
                        "beside it %.0f %%" % (100 * door_share, 100 * spinner_share))
        limit = 60 * minutes + END_DRAIN + 8
        try:
            got = proc.wait(timeout=max(1, started + limit - time.monotonic()))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            self.fail("the door still ran %d s after it started, with %d minute(s) left"
                      % (limit, minutes))
        ended = time.monotonic() - started
        self.assertEqual(got, status)
        # Not before the caller's time was up: the stall alone ended nothing.
        self.assertGreater(ended, 60 * minutes - 2)


class NeverReadSocket(NeverReadCase):
    def test_a_socket_nobody_reads_ends_with_the_callers_time(self):
        bbs = self.endless_bbs(minutes=1)
        door = self.door(bbs, line_buffer=4096)
        started = time.monotonic()
        door.expect(PAGE_PROMPT)
        # Every page answered in advance, and nothing read from now on.
        door.send("\r" * 700)
        time.sleep(1)
        self.check_stalled_end(door.proc, started, 1, 0)
        self.finish(door, 0, timeout=5)
        # The line really stayed full: what the door could not hand over by
        # its end was dropped, not written at last.
        self.assertNotIn(h.as_bytes(ENDLESS_LINES[-1]), door.received)


class NeverReadDescriptors(NeverReadCase):
    def run_unread(self, door_in, door_out, caller_in, caller_out):
        """The door on door_in/door_out (the caller's ends are caller_in, the
        door's output, and caller_out, the caller's keys): the caller reads to
        the first page prompt, answers every page in advance and reads no
        more."""
        bbs = self.endless_bbs(minutes=1)
        env = dict(os.environ, QUILL_RUN_DIR=bbs.run_dir, **h.SANITIZER_ENV)
        env.pop("QUILL_LINE", None)
        proc = subprocess.Popen([h.QUILL, bbs.config_path], stdin=door_in, stdout=door_out,
                                stderr=subprocess.DEVNULL, cwd=bbs.root, env=env)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        for fd in {door_in, door_out}:
            os.close(fd)
        started = time.monotonic()
        seen = b""
        deadline = started + 15
        while h.as_bytes(PAGE_PROMPT) not in seen and time.monotonic() < deadline:
            if select.select([caller_in], [], [], 0.5)[0]:
                seen += os.read(caller_in, 65536)
        self.assertIn(h.as_bytes(PAGE_PROMPT), seen)
        os.write(caller_out, b"\r" * 700)
        time.sleep(1)
        self.check_stalled_end(proc, started, 1, 0)


class NeverReadPty(NeverReadDescriptors):
    def test_a_terminal_nobody_reads_ends_with_the_callers_time(self):
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.run_unread(slave, slave, master, master)


class NeverReadPipes(NeverReadDescriptors):
    def test_a_pipe_nobody_reads_ends_with_the_callers_time(self):
        keys_read, keys_write = os.pipe()
        out_read, out_write = os.pipe()
        self.addCleanup(os.close, keys_write)
        self.addCleanup(os.close, out_read)
        self.run_unread(keys_read, out_write, out_read, keys_write)


@unittest.skipUnless(os.path.exists(FAKETIME), "libfaketime is not installed")
class StallIsLostCarrier(NeverReadCase):
    def test_a_line_that_takes_nothing_for_four_minutes_is_a_lost_carrier(self):
        # The door's clock and its sleeps run twenty times as fast, from
        # outside: four minutes of stall take twelve seconds, well inside the
        # caller's ten minutes (thirty seconds).
        speed = 20
        bbs = self.endless_bbs(minutes=10)
        asan = h.SANITIZER_ENV["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
        door = self.door(bbs, line_buffer=4096,
                         env={"LD_PRELOAD": FAKETIME, "FAKETIME": "+0 x%d" % speed,
                              "FAKETIME_NO_CACHE": "1", "ASAN_OPTIONS": asan})
        door.expect(PAGE_PROMPT, timeout=30)
        door.send("\r" * 700)
        stalled = time.monotonic()
        try:
            status = door.proc.wait(timeout=600 / speed - 5)
        except subprocess.TimeoutExpired:
            self.fail("the stalled line kept the door until the caller's time")
        took = (time.monotonic() - stalled) * speed
        self.assertEqual(status, 157, "a stall of four minutes is a lost carrier")
        self.assertGreater(took, 200, "seconds of stall (door's clock) before the end")
        self.finish(door, 157, timeout=5)
        # The sysop learns that the line stalled, not that the caller hung up.
        self.assertIn("the caller's line took no output for 4 minutes (carrier lost) "
                      "(status 157)", door.stderr)


class LineLeftBlocking(DoorCase):
    """A line the door cannot make non-blocking would stop the whole door on
    a caller who does not read: it is refused, with the reason of the call
    that failed."""

    def test_a_failing_flag_call_is_refused_with_its_own_reason(self):
        bbs = self.bbs("ansi")
        checked = 0
        for when in range(3, 8):
            for errno_name, reason in (("EACCES", "Permission denied"),
                                       ("EIO", "Input/output error")):
                with self.subTest(call=when, error=errno_name):
                    trace = os.path.join(bbs.root, "fcntl.trace")
                    door = self.door(bbs, wrapper=(
                        "strace", "-qq", "-o", trace, "-e", "trace=fcntl",
                        "-e", "inject=fcntl:error=%s:when=%d" % (errno_name, when)),
                        env={"ASAN_OPTIONS": "exitcode=86:abort_on_error=0:detect_leaks=0"})
                    try:
                        door.proc.wait(timeout=5)
                    except subprocess.TimeoutExpired:
                        door.hang_up()
                    door.finish(timeout=20)
                    with open(trace) as f:
                        failed = [line for line in f if "INJECTED" in line]
                    self.assertEqual(len(failed), 1, failed)
                    self.assertNotIn("Invalid argument", door.stderr)
                    if "F_GETFL" in failed[0] or "F_SETFL" in failed[0]:
                        checked += 1
                        self.assertEqual(door.status, 1, door.stderr)
                        self.assertIn("QUILL: standard input or output: " + reason, door.stderr)
        self.assertGreater(checked, 0, "no run failed a flag call of the line")


if __name__ == "__main__":
    unittest.main()
