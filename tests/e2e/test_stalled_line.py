"""A caller whose line stops taking output for a while (a slow link, a
terminal scrolled back): with every serial interface the door sleeps until
the line takes more, loses no byte of the screen, and still notices at once
when the caller hangs up meanwhile."""

import fcntl
import os
import struct
import termios
import time
import unittest

import door_harness as h
from door_case import DoorCase
from test_performance import cpu_seconds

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
                time.sleep(0.3)  # the door fills the line
                before, started = cpu_seconds(door.proc.pid), time.monotonic()
                time.sleep(STALL - 0.3)
                used, wall = cpu_seconds(door.proc.pid) - before, time.monotonic() - started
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
                # A door that polled the full line in a loop would use the
                # whole core (the sanitizers make each look dearer).
                if used >= 0.1 * wall:
                    faults.append("%.3f s of CPU in %.2f s of stall" % (used, wall))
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
