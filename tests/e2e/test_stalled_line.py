"""A caller whose line stops taking output for a while (a slow link, a
terminal scrolled back): with every serial interface the door sleeps until
the line takes more, loses no byte of the screen, and still notices at once
when the caller hangs up meanwhile."""

import fcntl
import os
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



if __name__ == "__main__":
    unittest.main()
